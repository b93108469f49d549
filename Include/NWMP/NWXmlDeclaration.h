/*
 * Declares the node that keeps version, encoding and standalone as strings on the node's pool. An
 * empty string stands for an absent entry.
 */
#pragma once
// The "<?xml ...?>" declaration of an XML document.
#include "NWMP/NWXmlNode.h"

namespace NW {

class NWXmlDeclaration : public NWXmlNode {
public:
    explicit NWXmlDeclaration(const StackMemPool& pool);
    NWXmlDeclaration(const StackMemPool& pool, const char* version, const char* encoding, const char* standalone);

    const char* Version() const { return m_version.c_str(); }
    const char* Encoding() const { return m_encoding.c_str(); }
    const char* Standalone() const { return m_standalone.c_str(); }

    // NWXmlDocument::Parse relies on this override to recognise a declaration among its nodes and
    // then takes the text encoding from it.
    NWXmlDeclaration* ToDeclaration() override { return this; }
    NWXmlNode* Clone() const override;
    void Print(FILE* file, int depth) const override;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) override;

private:
    
    NWPString m_version;
    NWPString m_encoding;
    NWPString m_standalone;
};

} // namespace NW
