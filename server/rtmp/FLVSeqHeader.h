#pragma once
// A kept sequence-header tag of an FLV file (the AAC or AVC configuration): its index record,
// followed in the index file by the tag's body bytes.
#include <cstdint>
#include <vector>

#include "FLVTag.h"

namespace FLVUtils {

class FLVSeqHeader : public FLVTag {
public:
    std::vector<uint8_t> m_body;
};

} // namespace FLVUtils
