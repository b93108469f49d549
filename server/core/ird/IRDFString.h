#pragma once
// IRD texts: a U29 byte length and the bytes, no terminator. Markers 6 (text), 7 (XML document)
// and 11 (XML) share the body.
#include <string>

#include "NWMP/NWFixedAlloc.h"

#include "IRDFVar.h"

namespace IRD {

class IRDFString : public IRDFVar, public NW::NWPooled<IRDFString, 64> {
public:
    IRDFString() = default;
    explicit IRDFString(std::string text) : m_text(std::move(text)) {}
    uint8_t Marker() const override { return kIRDString; }
    void Write(NW::NWOutputStream& out) const override;
    // A length beyond the input leaves the text empty and reads nothing more.
    bool Read(NW::NWInputStream& in) override;
    IRDFVar* Clone() const override { return new IRDFString(m_text); }

    std::string m_text;
};

class IRDFXmlDoc : public IRDFString, public NW::NWPooled<IRDFXmlDoc, 16> {
public:
    using NW::NWPooled<IRDFXmlDoc, 16>::operator new;
    using NW::NWPooled<IRDFXmlDoc, 16>::operator delete;
    IRDFXmlDoc() = default;
    explicit IRDFXmlDoc(std::string text) : IRDFString(std::move(text)) {}
    uint8_t Marker() const override { return kIRDXmlDoc; }
    IRDFVar* Clone() const override { return new IRDFXmlDoc(m_text); }
};

class IRDFXml : public IRDFString, public NW::NWPooled<IRDFXml, 16> {
public:
    using NW::NWPooled<IRDFXml, 16>::operator new;
    using NW::NWPooled<IRDFXml, 16>::operator delete;
    IRDFXml() = default;
    explicit IRDFXml(std::string text) : IRDFString(std::move(text)) {}
    uint8_t Marker() const override { return kIRDXml; }
    IRDFVar* Clone() const override { return new IRDFXml(m_text); }
};

} // namespace IRD
