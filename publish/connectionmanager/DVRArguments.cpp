/*
 * Encodes the arguments of the recording calls into a zeroed buffer that is cut to the written
 * length at the end. The writers take the offset to write at and return the one behind their
 * bytes, so in the nested calls the property name goes in first and its value directly after it.
 * The order of the lines is therefore the order of the properties on the wire.
 */
#include "publish/connectionmanager/DVRArguments.h"

#include <algorithm>
#include <cstring>

#include "media/framework/Amf0Writer.h"

namespace publish {

namespace {

// The calls' usual 1024 bytes, more for a name that would not fit: a configured name must not
// write past the buffer.
std::vector<uint8_t> ArgumentBuffer(const std::string& name) {
  // The object's fixed part takes about 160 bytes, so 256 spare bytes cover it: a name of 1000
  // characters gets 1256 bytes.
  return std::vector<uint8_t>(std::max<size_t>(1024, name.size() + 256), 0);
}

size_t WriteProperty(const char* name, uint8_t* buffer, size_t at) {
  return WriteAmfStringBody(name, std::strlen(name), buffer, at);
}

}  // namespace

// "show?key=1" gives "show"; without a "?" find returns npos and the whole name is kept.
std::string StreamNameWithoutQuery(const std::string& name) { return name.substr(0, name.find('?')); }

std::vector<uint8_t> BuildDVRSetStreamInfo(const std::string& name, const DVRSettings& settings, std::time_t now,
                                           bool appendOverride) {
  const std::string stream = StreamNameWithoutQuery(name);
  std::vector<uint8_t> bytes = ArgumentBuffer(stream);
  uint8_t* b = bytes.data();
  const int64_t nowMs = int64_t(now) * 1000;
  size_t at = WriteAmfObjectStart(b, 0);
  at = WriteAmfString(stream.c_str(), b, WriteProperty("streamName", b, at));
  at = WriteAmfDate(nowMs, 0, b, WriteProperty("callTime", b, at));
  // With startNow the start equals callTime exactly, as both use the same nowMs; otherwise the
  // configured seconds become milliseconds.
  at = WriteAmfDate(settings.startNow ? nowMs : settings.startTime * 1000, 0, b, WriteProperty("startRec", b, at));
  at = WriteAmfDate(settings.stopNow ? nowMs : settings.stopTime * 1000, 0, b, WriteProperty("stopRec", b, at));
  at = WriteAmfNumber(double(settings.maxLen), b, WriteProperty("maxLen", b, at));
  at = WriteAmfNumber(double(settings.begOffset), b, WriteProperty("begOffset", b, at));
  at = WriteAmfNumber(double(settings.endOffset), b, WriteProperty("endOffset", b, at));
  at = WriteAmfBoolean(appendOverride || settings.append, b, WriteProperty("append", b, at));
  at = WriteAmfBoolean(0, b, WriteProperty("offline", b, at));
  at = WriteAmfObjectEnd(b, at);
  bytes.resize(at);
  return bytes;
}

std::vector<uint8_t> BuildDVRGetStreamInfo(const std::string& name) {
  const std::string stream = StreamNameWithoutQuery(name);
  std::vector<uint8_t> bytes = ArgumentBuffer(stream);
  bytes.resize(WriteAmfString(stream.c_str(), bytes.data(), 0));
  return bytes;
}

}  // namespace publish
