#pragma once
// Node of the XML document model for markup it does not model ("<!DOCTYPE ...>" and others).
#include "NWMP/NWXmlNode.h"

namespace NW {

class NWXmlUnknown : public NWXmlNode {
public:
    explicit NWXmlUnknown(const StackMemPool& pool) : NWXmlNode(UNKNOWN, pool) {}

    NWXmlUnknown* ToUnknown() override { return this; }
    NWXmlNode* Clone() const override;
    void Print(FILE* file, int depth) const override;
    const char* Parse(const char* p, NWXmlParsingData* data, NWXmlEncoding encoding) override;
};

} // namespace NW
