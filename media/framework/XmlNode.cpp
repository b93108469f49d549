/*
 * Keeps a tree of named elements and writes it as escaped XML. A node owns its children and points
 * back at its parent with a raw pointer. Children join through AdoptChild, which sets that pointer
 * and renumbers the depths below, so the adding and copying methods share one set of rules. Write
 * recurses over the tree, takes the indent from the stored depth and escapes text and attribute
 * values; names go out as given, so they must already be valid XML names.
 */
#include "media/framework/XmlNode.h"

namespace ryxcommon {

namespace {

// Judges a single code unit and lets surrogates through; WriteEscaped sorts those out before it
// asks here.
bool IsXmlChar(char16_t c) {
  return c == u'\t' || c == u'\n' || c == u'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The reference that stands for c, or null when c is written as it is: markup characters become
// entity references; CR (and in attribute values TAB and LF) character references, because a
// parser normalises them away otherwise.
const char16_t* Reference(char16_t c, bool attribute) {
  switch (c) {
    case u'&': return u"&amp;";
    case u'<': return u"&lt;";
    case u'>': return u"&gt;";
    case u'\r': return u"&#13;";
    case u'"': return attribute ? u"&quot;" : nullptr;
    case u'\t': return attribute ? u"&#9;" : nullptr;
    case u'\n': return attribute ? u"&#10;" : nullptr;
    default: return nullptr;
  }
}

// Code units that XML 1.0 cannot carry at all (C0 controls, lone surrogates) become U+FFFD so
// that the file stays loadable.
void WriteEscaped(XmlOutputStream& stream, const std::u16string& text, bool attribute) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (const char16_t* reference = Reference(c, attribute)) {
      out += reference;
      continue;
    }
    // A valid pair is copied whole and the second half skipped. A high surrogate at the end of the
    // text, or before anything but a low one, falls to the replacement branch.
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      out += c;
      out += text[++i];
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c) || !IsXmlChar(c)) {
      out += char16_t(0xFFFD);
    } else {
      out += c;
    }
  }
  stream << out;
}

void WriteIndent(XmlOutputStream& stream, int depth) { stream << std::u16string(size_t(depth) * 4, u' '); }

}  // namespace

XmlNode::XmlNode(const std::u16string& name, const std::u16string& text) : m_name(name), m_text(text) {}

XmlNode::~XmlNode() = default;

const XmlNode* XmlNode::FindChild(const std::u16string& name) const {
  for (const auto& child : m_children)
    if (child->m_name == name) return child.get();
  return nullptr;
}

XmlNode* XmlNode::FindChild(const std::u16string& name) {
  return const_cast<XmlNode*>(static_cast<const XmlNode*>(this)->FindChild(name));
}

std::u16string XmlNode::GetChildText(const std::u16string& name) const {
  const XmlNode* child = FindChild(name);
  return child ? child->m_text : std::u16string();
}

void XmlNode::AddAttribute(const std::u16string& name, const std::u16string& value) {
  m_attributes.emplace_back(name, value);
}

XmlNode* XmlNode::AdoptChild(std::unique_ptr<XmlNode> child) {
  child->m_parent = this;
  // A clone is numbered from 0 at its own top. Adopted by a node at depth 2, it becomes 3 and its
  // children 4.
  child->SetDepth(m_depth + 1);
  m_children.push_back(std::move(child));
  // The returned pointer survives later growth of m_children, because the vector moves only the
  // unique_ptrs, not the nodes.
  return m_children.back().get();
}

void XmlNode::SetDepth(int depth) {
  m_depth = depth;
  for (auto& child : m_children) child->SetDepth(depth + 1);
}

// The copy is complete before it joins this tree, so copying an ancestor of this node is safe.
std::unique_ptr<XmlNode> XmlNode::Clone() const {
  auto copy = std::make_unique<XmlNode>(m_name, m_text);
  copy->m_attributes = m_attributes;
  for (const auto& child : m_children) copy->AdoptChild(child->Clone());
  return copy;
}

XmlNode* XmlNode::AppendChildCopy(const XmlNode& node) {
  // Appending a node to itself adds nothing and returns the node.
  if (&node == this) return this;
  return AdoptChild(node.Clone());
}

XmlNode* XmlNode::AddChild(const std::u16string& name, const std::u16string& text) {
  return AdoptChild(std::make_unique<XmlNode>(name, text));
}

XmlNode& XmlNode::operator=(const XmlNode& other) {
  if (&other == this) return *this;
  // Cloning first keeps the source intact if it lies inside this tree. Parent and depth are not
  // assigned, so this node keeps its place and AdoptChild renumbers the children to suit it.
  auto copy = other.Clone();
  m_name = std::move(copy->m_name);
  m_text = std::move(copy->m_text);
  m_attributes = std::move(copy->m_attributes);
  for (auto& child : copy->m_children) AdoptChild(std::move(child));
  return *this;
}

XmlOutputStream& XmlNode::Write(XmlOutputStream& stream, const XmlNode& node) {
  WriteIndent(stream, node.m_depth);
  stream << u"<" << node.m_name;
  for (const auto& [name, value] : node.m_attributes) {
    stream << u" " << name << u"=\"";
    WriteEscaped(stream, value, true);
    stream << u"\"";
  }
  stream << u">";
  WriteEscaped(stream, node.m_text, false);
  // A leaf closes on its own line, as in <a>text</a>; only a node with children gets a line break
  // and an indented end tag.
  if (!node.m_children.empty()) {
    stream << u"\r\n";
    for (const auto& child : node.m_children) Write(stream, *child);
    WriteIndent(stream, node.m_depth);
  }
  stream << u"</" << node.m_name << u">\r\n";
  return stream;
}

}  // namespace ryxcommon
