/*
 * Keeps an element's attributes in a doubly linked list of their own, apart from its child nodes.
 * The element holds one attribute set by value and hands out its first and last entries, from
 * which callers walk on with Next and Previous. The links are private to an attribute and its
 * friend set, while names and values can be changed through the attribute itself.
 */
#pragma once
// Element of the XML document model with its attributes.
#include "NWMP/NWXmlNode.h"

namespace NW {

enum { NWXML_SUCCESS = 0, NWXML_NO_ATTRIBUTE = 1, NWXML_WRONG_TYPE = 2 };

class NWXmlAttribute : public NWXmlBase {
public:
    explicit NWXmlAttribute(const StackMemPool& pool);
    NWXmlAttribute(const StackMemPool& pool, const char* name, const char* value);
    // A bitwise copy would carry the list links along and seem to be in a set that does not know
    // it.
    NWXmlAttribute(const NWXmlAttribute&) = delete;
    NWXmlAttribute& operator=(const NWXmlAttribute&) = delete;

    const char* Name() const;
    const char* Value() const;
    const NWPString& NameStr() const { return m_name; }
    const NWPString& ValueStr() const { return m_value; }
    int IntValue() const;
    double DoubleValue() const;
    int QueryIntValue(int* value) const;
    int QueryDoubleValue(double* value) const;
    // Null is stored as an empty string, so the string is assigned in either case.
    void SetName(const char* name) { m_name.Assign(name != nullptr ? name : ""); }
    void SetValue(const char* value) { m_value.Assign(value != nullptr ? value : ""); }
    void SetIntValue(int value);
    void SetDoubleValue(double value);

    // Read this before passing the attribute to the set's Remove, which destroys it.
    NWXmlAttribute* Next() const { return m_next; }
    NWXmlAttribute* Previous() const { return m_prev; }
    void Print(FILE* file, int depth) const;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding);
    void SetDocument(NWXmlDocument* document) { m_document = document; }

private:
    friend class NWXmlAttributeSet;
    // Stays null until SetDocument is called.
    NWXmlDocument* m_document = nullptr;
    NWPString m_name;
    NWPString m_value;
    NWXmlAttribute* m_prev = nullptr;
    NWXmlAttribute* m_next = nullptr;
};

class NWXmlAttributeSet {
public:
    NWXmlAttributeSet() = default;
    NWXmlAttributeSet(const NWXmlAttributeSet&) = delete;
    NWXmlAttributeSet& operator=(const NWXmlAttributeSet&) = delete;

    void Add(NWXmlAttribute* attribute);
    // Unlinks and destroys the attribute.
    void Remove(NWXmlAttribute* attribute);
    NWXmlAttribute* First() const { return m_first; }
    NWXmlAttribute* Last() const { return m_last; }
    NWXmlAttribute* Find(const char* name) const;

private:
    // Both ends are null while the set is empty.
    NWXmlAttribute* m_first = nullptr;
    NWXmlAttribute* m_last = nullptr;
};

class NWXmlElement : public NWXmlNode {
public:
    NWXmlElement(const StackMemPool& pool, const char* value);
    ~NWXmlElement() override;

    const char* Attribute(const char* name) const;
    const char* Attribute(const char* name, int* i) const;
    // A bare nullptr as second argument is ambiguous between the int and double overloads.
    const char* Attribute(const char* name, double* d) const;
    int QueryIntAttribute(const char* name, int* value) const;
    int QueryDoubleAttribute(const char* name, double* value) const;
    void SetAttribute(const char* name, const char* value);
    void SetAttribute(const char* name, int value);
    // Has its own name because SetAttribute("x", 1.5) would pick the int overload and pass 1.
    void SetDoubleAttribute(const char* name, double value);
    void RemoveAttribute(const char* name);
    NWXmlAttribute* FirstAttribute() const { return m_attributes.First(); }
    NWXmlAttribute* LastAttribute() const { return m_attributes.Last(); }

    // The text of the first child when it is a text node, else null.
    const char* GetText() const;

    NWXmlElement* ToElement() override { return this; }
    NWXmlNode* Clone() const override;
    void Print(FILE* file, int depth) const override;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) override;

private:
    const char* ReadValue(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding);
    void ClearAttributes();

    // Not part of the child list, so the inherited Clear leaves the attributes in place.
    NWXmlAttributeSet m_attributes;
};

} // namespace NW
