/*
 * Gathers the parts of one AMF0 message and serialises them when a build method is called. The
 * setters only store values. Building writes the name, then for commands the transaction id and
 * command object, and last either the argument values or the ready-made bytes that replace them.
 * As constructed, the command is a "_result" with transaction id 0 and a null command object, so a
 * caller sets only what differs.
 */
#include "publish/rtmpclient/AmfCommand.h"

#include <algorithm>

#include "publish/rtmpclient/AmfArchive.h"
#include "publish/rtmpclient/AmfObject.h"

namespace rtmpclient {

AmfCommand::AmfCommand() {
  setResultName();
  m_transactionId.setNumber(0);
  m_commandObject.setNull();
}

// Copying an AmfValue copies just the object pointer, so two arguments can name the same object;
// one delete per value would free it twice.
AmfCommand::~AmfCommand() {
  // Each object once, even when it stands in several places.
  std::vector<AmfObject*> owned;
  auto own = [&owned](const AmfValue& value) {
    AmfObject* object = value.getObject();
    if (object && std::find(owned.begin(), owned.end(), object) == owned.end()) owned.push_back(object);
  };
  own(m_commandObject);
  for (const AmfValue& argument : m_arguments) own(argument);
  for (AmfObject* object : owned) delete object;
}

void AmfCommand::setName(const char* name) { m_name.setString(name); }

void AmfCommand::setTransactionId(const AmfValue& id) { m_transactionId = id; }

void AmfCommand::addCommandProperty(const char* name, const AmfValue& value) {
  // The object is allocated with the first property; a command without properties keeps its null
  // here.
  if (m_commandObject.tag() != AmfValue::kObject) m_commandObject.setObject(AmfValue::kObject, new AmfObject);
  m_commandObject.getObject()->append(name, value);
}

void AmfCommand::addArgument(const AmfValue& value) { m_arguments.push_back(value); }

void AmfCommand::addArgumentProperty(const char* name, const AmfValue& value) {
  if (m_arguments.empty()) {
    AmfValue object;
    object.setObject(AmfValue::kObject, new AmfObject);
    m_arguments.push_back(object);
  }
  // setStatus builds on this: without arguments, "level" creates the object and the later
  // properties join it.
  if (AmfObject* object = m_arguments.front().getObject()) object->append(name, value);
}

void AmfCommand::setStatus(const char* level, const char* code, const char* description, const char* details) {
  addArgumentProperty("level", AmfValue::string(level));
  addArgumentProperty("code", AmfValue::string(code));
  if (description && *description) addArgumentProperty("description", AmfValue::string(description));
  if (details) addArgumentProperty("details", AmfValue::string(details));
}

void AmfCommand::setEncodedArguments(const uint8_t* bytes, uint32_t length) {
  if (!bytes) return;
  // A non-null pointer with length 0 still sets the flag, so the message then ends without
  // arguments even if some were added.
  m_encoded.assign(bytes, bytes + length);
  m_hasEncoded = true;
}

TCMessage* AmfCommand::buildCommand() { return build(20, true); }

TCMessage* AmfCommand::buildData() { return build(18, false); }

TCMessage* AmfCommand::build(uint8_t type, bool withHeaderValues) {
  // One reference table for the whole message.
  AmfArchive archive;
  archive.transferValue(m_name);
  if (withHeaderValues) {
    archive.transferValue(m_transactionId);
    archive.transferValue(m_commandObject);
  }
  if (m_hasEncoded) {
    archive.buffer().writeBytes(m_encoded.data(), uint32_t(m_encoded.size()));
  } else {
    for (AmfValue& argument : m_arguments) archive.transferValue(argument);
  }
  const AmfBuffer& buffer = archive.buffer();
  return TCMessage::createWithPayload(type, buffer.bytes(), uint32_t(buffer.position()));
}

}  // namespace rtmpclient
