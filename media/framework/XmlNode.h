#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace ryxcommon {

// The stream the XML writer fills: one char16_t per UTF-16 code unit.
using XmlOutputStream = std::basic_ostream<char16_t>;

// One element of a small XML tree: name, text, attributes in document order and owned children.
class XmlNode {
 public:
  using Attribute = std::pair<std::u16string, std::u16string>;
  using ChildList = std::vector<std::unique_ptr<XmlNode>>;

  explicit XmlNode(const std::u16string& name = std::u16string(), const std::u16string& text = std::u16string());
  XmlNode(const XmlNode&) = delete;
  virtual ~XmlNode();

  std::u16string GetName() const { return m_name; }
  std::u16string GetText() const { return m_text; }
  const ChildList& Children() const { return m_children; }
  XmlNode* GetParent() const { return m_parent; }
  int GetDepth() const { return m_depth; }

  const XmlNode* FindChild(const std::u16string& name) const;
  XmlNode* FindChild(const std::u16string& name);
  std::u16string GetChildText(const std::u16string& name) const;

  void AddAttribute(const std::u16string& name, const std::u16string& value);
  XmlNode* AppendChildCopy(const XmlNode& node);
  XmlNode* AddChild(const std::u16string& name, const std::u16string& text);

  // Takes the other's name, text and attributes and appends copies of its children after ours.
  XmlNode& operator=(const XmlNode& other);

  // Writes the node and its subtree, indented four spaces per level, lines ending in CR LF.
  static XmlOutputStream& Write(XmlOutputStream& stream, const XmlNode& node);

 private:
  friend class XmlDocument;

  std::unique_ptr<XmlNode> Clone() const;
  XmlNode* AdoptChild(std::unique_ptr<XmlNode> child);
  void SetDepth(int depth);

  std::u16string m_name;
  std::u16string m_text;
  std::vector<Attribute> m_attributes;
  ChildList m_children;
  XmlNode* m_parent = nullptr;
  int m_depth = 0;
};

}  // namespace ryxcommon
