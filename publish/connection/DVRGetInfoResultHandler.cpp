/*
 * Decodes the AMF answer to the DVR info call and passes one line of text to the owner. The answer
 * must be an object; the stream name, recording flag, length and call time are read from its
 * "data" property. Missing values fall back to defaults instead of dropping the report.
 */
#include "publish/connection/DVRGetInfoResultHandler.h"

#include <cstring>
#include <string>

#include "publish/connection/StatusRecord.h"
#include "publish/connection/StatusText.h"
#include "publish/rtmpclient/AmfArchive.h"

namespace publish {

using rtmpclient::AmfArchive;
using rtmpclient::AmfObject;
using rtmpclient::AmfValue;

namespace {

// Returns the first property of that name. A null object gives null, so lookups can be chained
// without a check between them.
const AmfValue* Property(AmfObject* object, const char* name) {
  if (!object) return nullptr;
  for (int32_t i = 0; i < object->count(); ++i)
    if (std::strcmp(object->nameAt(i).c_str(), name) == 0) return &object->valueAt(i);
  return nullptr;
}

}  // namespace

void DVRGetInfoResultHandler::OnResult(const uint8_t* bytes, uint32_t length) {
  AmfArchive archive(bytes, int32_t(length));
  AmfValue value;
  const int type = archive.transferValue(value);
  if (type != AmfValue::kObject) {
    const std::string text =
        "Data returned by DVRGetStreamInfo is not of object type(type : " + std::to_string(type) + ")";
    m_owner->OnMessage(text.c_str());
    return;
  }
  const AmfValue* data = Property(value.getObject(), "data");
  // If "data" is missing or no object, info is null and so is each lookup below: the text is then
  // built from an empty name, not recording, length 0 and call time -1.
  AmfObject* info = data && data->tag() == AmfValue::kObject ? data->getObject() : nullptr;
  const AmfValue* name = Property(info, "streamName");
  const AmfValue* recording = Property(info, "isRec");
  const AmfValue* currentLength = Property(info, "currLen");
  const AmfValue* callTime = Property(info, "callTime");
  // AMF dates count milliseconds, so 5000 is passed on as 5; -1 stands for no call time.
  const bool hasCallTime = callTime && callTime->tag() == AmfValue::kDate;
  const std::string text =
      FormatDVRInfo(name ? TextOf(name->getString()) : "", recording && recording->getBoolean(),
                    currentLength ? currentLength->getNumber() : 0, hasCallTime ? callTime->getNumber() / 1000 : -1);
  m_owner->OnMessage(text.c_str());
}

void DVRGetInfoResultHandler::OnError(const char* code, const char* level, const char* description) {
  if (TextOf(code) == "NetConnection.Call.Failed") m_owner->OnStatus(code, level, description);
}

}  // namespace publish
