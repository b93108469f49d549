#pragma once

#include <cstdio>

#include "media/framework/XmlNode.h"

namespace ryxcommon {

// An XML document that is itself its root element. Loads UTF-8 and UTF-16 files (with or without
// byte-order mark) through Expat and writes UTF-16 text with a declaration.
class XmlDocument : public XmlNode {
 public:
  XmlDocument() = default;
  using XmlNode::operator=;

  // Parses the file from its current position; the caller opens and closes it. On malformed or
  // truncated input the error flag is set and the part of the tree built so far stays.
  void Load(std::FILE* file);
  bool HasError() const { return m_error; }

  static XmlOutputStream& Write(XmlOutputStream& stream, const XmlDocument& document);

 private:
  struct ParseState;
  static void OnStartElement(void* userData, const char* name, const char** attributes);
  static void OnEndElement(void* userData, const char* name);
  static void OnCharacterData(void* userData, const char* chunk, int length);

  bool m_error = false;
};

}  // namespace ryxcommon
