#pragma once
// AMF text values: strings and the three XML forms, which carry their text the same way.
#include "AMFVar.h"

namespace AMFUtils {

class AMFString : public AMFVar {
public:
    AMFString() = default;
    explicit AMFString(std::string text) : m_text(std::move(text)) {}
    uint32_t TypeId() const override { return kAMFString; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override { return CopyBase(new AMFString(m_text)); }
    const std::string& Text() const { return m_text; }

    std::string m_text;
    // AMF0 long string (marker 12): a 32-bit length.
    bool m_long = false;

protected:
    // AMF3 string body: inline text, or a reference into the decoding string table.
    bool ReadAmf3(NW::NWInputStream& in);
    bool WriteAmf3Body(NW::NWOutputStream& out);
};

// AMF0 XML document (marker 15): a 32-bit length and the text.
class AMF0XmlDoc : public AMFString {
public:
    uint32_t TypeId() const override { return kAMFXmlDoc0; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;
};

// AMF3 XML document (marker 7): read like a string, written as a string.
class AMF3XmlDoc : public AMFString {
public:
    uint32_t TypeId() const override { return kAMFXmlDoc3; }
    AMFVar* Clone() const override;
};

// AMF3 XML (marker 11): read like a name.
class AMF3Xml : public AMFString {
public:
    uint32_t TypeId() const override { return kAMFXml3; }
    bool Write(NW::NWOutputStream& out) override;
    AMFVar* Clone() const override;
};

} // namespace AMFUtils
