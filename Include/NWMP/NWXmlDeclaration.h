#pragma once
// The "<?xml ...?>" declaration of an XML document.
#include "NWMP/NWXmlNode.h"

namespace NW {

class NWXmlDeclaration : public NWXmlNode {
public:
    explicit NWXmlDeclaration(const StackMemPool& pool);
    NWXmlDeclaration(const StackMemPool& pool, const char* version, const char* encoding, const char* standalone);

    const char* Version() const { return Text(m_version); }
    const char* Encoding() const { return Text(m_encoding); }
    const char* Standalone() const { return Text(m_standalone); }

    NWXmlDeclaration* ToDeclaration() override { return this; }
    NWXmlNode* Clone() const override;
    void Print(FILE* file, int depth) const override;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) override;

private:
    static const char* Text(const NWPString& s) { return s.c_str() != nullptr ? s.c_str() : ""; }

    NWPString m_version;
    NWPString m_encoding;
    NWPString m_standalone;
};

} // namespace NW
