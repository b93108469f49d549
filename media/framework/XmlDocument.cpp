#include "media/framework/XmlDocument.h"

#include <expat.h>

#include <cwctype>

#include "platform/win32/WideString.h"

namespace ryxcommon {

namespace {

constexpr size_t kReadChunk = 1024;

// The system's files nest a few levels; the bound keeps a crafted file from exhausting the stack
// in the recursive copy, write and destruction of the tree.
constexpr int kMaxDepth = 256;

}  // namespace

// Expat is the UTF-8 build: it decodes UTF-8 and UTF-16 input itself and hands every name and
// text to the handlers as UTF-8, which is converted to UTF-16 here.
struct XmlDocument::ParseState {
  XML_Parser parser;
  XmlNode* cursor;
  std::u16string text;  // pending text of the element that ends next
  std::u16string run;   // character data since the last tag

  void Fail() { XML_StopParser(parser, XML_FALSE); }

  // Expat splits one run of text at line ends and references; the blank test applies to the whole
  // run, so that line breaks inside a text survive while white space between tags is dropped.
  void EndRun() {
    for (char16_t c : run) {
      if (!std::iswspace(wint_t(c))) {
        text += run;
        break;
      }
    }
    run.clear();
  }
};

void XmlDocument::OnStartElement(void* userData, const char* name, const char** attributes) {
  auto* state = static_cast<ParseState*>(userData);
  try {
    if (!state->cursor || state->cursor->m_depth >= kMaxDepth) {
      state->Fail();
      return;
    }
    state->EndRun();
    XmlNode node(Utf8ToUtf16(name));
    for (const char** a = attributes; a[0] && a[1]; a += 2) node.AddAttribute(Utf8ToUtf16(a[0]), Utf8ToUtf16(a[1]));
    if (state->cursor->m_name.empty())
      *state->cursor = node;
    else
      state->cursor = state->cursor->AppendChildCopy(node);
  } catch (...) {
    state->Fail();
  }
}

void XmlDocument::OnEndElement(void* userData, const char*) {
  auto* state = static_cast<ParseState*>(userData);
  if (!state->cursor) {
    state->Fail();
    return;
  }
  try {
    state->EndRun();
  } catch (...) {
    state->Fail();
    return;
  }
  if (!state->text.empty()) {
    state->cursor->m_text.swap(state->text);
    state->text.clear();
  }
  state->cursor = state->cursor->m_parent;
}

void XmlDocument::OnCharacterData(void* userData, const char* chunk, int length) {
  auto* state = static_cast<ParseState*>(userData);
  if (length <= 0) return;
  try {
    state->run += Utf8ToUtf16(std::string_view(chunk, size_t(length)));
  } catch (...) {
    state->Fail();
  }
}

void XmlDocument::Load(std::FILE* file) {
  m_error = false;
  if (!file) return;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (!parser) {
    m_error = true;
    return;
  }
  ParseState state{parser, this, {}, {}};
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, OnStartElement, OnEndElement);
  XML_SetCharacterDataHandler(parser, OnCharacterData);

  // The parser is told where the input ends, so a document that stops early is an error.
  char buffer[kReadChunk];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    const bool last = got < sizeof buffer;
    if (last && std::ferror(file)) {
      m_error = true;
      break;
    }
    if (XML_Parse(parser, buffer, int(got), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      m_error = true;
      break;
    }
    if (last) break;
  }
  XML_ParserFree(parser);
}

XmlOutputStream& XmlDocument::Write(XmlOutputStream& stream, const XmlDocument& document) {
  stream << u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n";
  return XmlNode::Write(stream, document);
}

}  // namespace ryxcommon
