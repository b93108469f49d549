#pragma once
// Text node of the XML document model; CDATA sections are text with the CDATA flag.
#include "NWMP/NWXmlNode.h"

namespace NW {

class NWXmlText : public NWXmlNode {
public:
    NWXmlText(const StackMemPool& pool, const char* value);

    bool CDATA() const { return m_cdata; }
    void SetCDATA(bool cdata) { m_cdata = cdata; }
    // True when the text holds only white space.
    bool Blank() const;

    NWXmlText* ToText() override { return this; }
    NWXmlNode* Clone() const override;
    void Print(FILE* file, int depth) const override;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) override;

private:
    bool m_cdata = false;
};

} // namespace NW
