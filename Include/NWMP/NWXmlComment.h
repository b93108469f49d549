#pragma once
// Comment node of the XML document model.
#include "NWMP/NWXmlNode.h"

namespace NW {

class NWXmlComment : public NWXmlNode {
public:
    explicit NWXmlComment(const StackMemPool& pool) : NWXmlNode(COMMENT, pool) {}

    NWXmlComment* ToComment() override { return this; }
    NWXmlNode* Clone() const override;
    void Print(FILE* file, int depth) const override;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) override;
};

} // namespace NW
