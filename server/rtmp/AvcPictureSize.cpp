/*
 * Works out the picture size from the sequence parameter sets in an AVC decoder configuration
 * record. AvcPictureSize walks the length-prefixed units, has Unescape clean each parameter set
 * and passes the result to ParseSps. ParseSps has to read the fields in stream order, even those
 * it discards, because many have variable length and a skipped one would shift all that follow.
 * BitReader remembers a failed read, so ParseSps can check once before it writes the size.
 */
#include "AvcPictureSize.h"

#include <cstddef>
#include <vector>

namespace FLVUtils {

namespace {

// Most significant bit first; past the end every bit reads as zero.
class BitReader {
public:
    explicit BitReader(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

    uint32_t Bit()
    {
        std::size_t byte = m_pos >> 3;
        uint32_t bit = byte < m_bytes.size() ? (m_bytes[byte] >> (7 - (m_pos & 7))) & 1 : 0;
        ++m_pos;
        return bit;
    }
    uint32_t Bits(int n)
    {
        uint32_t value = 0;
        while (n-- > 0) value = value << 1 | Bit();
        return value;
    }
    // An Exp-Golomb code. Zeros past the end would never end one, so a code longer than 32 bits
    // (which no valid field has) reads as 0 and marks the reader spent.
    uint32_t Ue()
    {
        int zeros = 0;
        while (Bit() == 0) {
            if (++zeros > 31 || Spent()) {
                m_failed = true;
                return 0;
            }
        }
        // Example: for the bits 00101, two zeros precede the 1, the next two bits are 01, and the
        // result is (4 - 1) + 1 = 4.
        return zeros == 0 ? 0 : ((1u << zeros) - 1) + Bits(zeros);
    }
    int32_t Se()
    {
        uint32_t code = Ue();
        // Odd codes are positive and even ones negative or zero: 1, 2, 3, 4 become 1, -1, 2, -2.
        return (code & 1) ? int32_t((code + 1) / 2) : -int32_t(code / 2);
    }
    bool Spent() const { return m_pos > m_bytes.size() * 8; }
    bool Failed() const { return m_failed; }

private:
    const std::vector<uint8_t>& m_bytes;
    std::size_t m_pos = 0;
    bool m_failed = false;
};

void SkipScalingList(BitReader& bits, int size)
{
    int32_t last = 8, next = 8;
    for (int j = 0; j < size; ++j) {
        // Once next is 0, the remaining entries take no bits from the stream. With last at 8, a
        // delta of -8 gives (8 - 8 + 256) % 256 = 0 and ends the reading.
        if (next != 0) next = (last + bits.Se() + 256) % 256;
        last = next == 0 ? last : next;
        if (bits.Failed()) return;
    }
}

// The emulation-prevention bytes removed: every 00 00 03 becomes 00 00.
std::vector<uint8_t> Unescape(const uint8_t* unit, uint32_t size)
{
    std::vector<uint8_t> out;
    out.reserve(size);
    int zeros = 0;
    for (uint32_t i = 0; i < size; ++i) {
        if (zeros >= 2 && unit[i] == 3) {
            // Counting restarts after a removed byte, so 00 00 03 00 00 03 01 becomes 00 00 00 00
            // 01.
            zeros = 0;
            continue;
        }
        zeros = unit[i] == 0 ? zeros + 1 : 0;
        out.push_back(unit[i]);
    }
    return out;
}

void ParseSps(const std::vector<uint8_t>& sps, FlvPictureSize& out)
{
    BitReader bits(sps);
    uint32_t profile = bits.Bits(8);
    bits.Bits(16);  // constraint flags, level
    bits.Ue();      // seq_parameter_set_id
    uint32_t chromaFormat = 1;
    bool separatePlanes = false;
    // Only these profiles carry the chroma and scaling fields; for others the format stays 1,
    // which is 4:2:0.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 || profile == 83 ||
        profile == 86) {
        chromaFormat = bits.Ue();
        if (chromaFormat == 3) separatePlanes = bits.Bit() != 0;
        bits.Ue();   // bit_depth_luma_minus8
        bits.Ue();   // bit_depth_chroma_minus8
        bits.Bit();  // qpprime_y_zero_transform_bypass_flag
        if (bits.Bit()) {
            int lists = chromaFormat != 3 ? 8 : 12;
            for (int i = 0; i < lists && !bits.Failed(); ++i)
                if (bits.Bit()) SkipScalingList(bits, i < 6 ? 16 : 64);
        }
    }
    bits.Ue();  // log2_max_frame_num_minus4
    uint32_t pocType = bits.Ue();
    if (pocType == 0) {
        bits.Ue();
    } else if (pocType == 1) {
        bits.Bit();
        bits.Se();
        bits.Se();
        uint32_t cycle = bits.Ue();
        // The count comes from the stream, so the loop also ends when the data does.
        for (uint32_t i = 0; i < cycle && !bits.Failed() && !bits.Spent(); ++i) bits.Se();
    }
    bits.Ue();   // max_num_ref_frames
    bits.Bit();  // gaps_in_frame_num_value_allowed_flag
    uint32_t widthMbs = bits.Ue() + 1;
    uint32_t heightMapUnits = bits.Ue() + 1;
    uint32_t frameMbsOnly = bits.Bit();
    if (!frameMbsOnly) bits.Bit();  // mb_adaptive_frame_field_flag
    bits.Bit();                     // direct_8x8_inference_flag
    uint32_t left = 0, right = 0, top = 0, bottom = 0;
    if (bits.Bit()) {
        left = bits.Ue();
        right = bits.Ue();
        top = bits.Ue();
        bottom = bits.Ue();
    }
    // A failed read leaves out as it was, so a size from an earlier parameter set survives.
    if (bits.Failed()) return;
    // Cropping offsets count in chroma sample steps, doubled vertically when frames may be coded
    // as fields. Example: 68 map units with frameMbsOnly 1 give 1088 lines; in 4:2:0 cropY is 2,
    // so a bottom offset of 4 leaves 1080.
    uint32_t cropX = 1, cropY = 2 - frameMbsOnly;
    if (chromaFormat != 0 && !separatePlanes) {
        uint32_t subWidth = chromaFormat == 3 ? 1 : 2;
        uint32_t subHeight = chromaFormat == 1 ? 2 : 1;
        cropX = subWidth;
        cropY = subHeight * (2 - frameMbsOnly);
    }
    uint64_t width = uint64_t(widthMbs) * 16;
    uint64_t height = uint64_t(2 - frameMbsOnly) * heightMapUnits * 16;
    uint64_t cropWidth = uint64_t(cropX) * (uint64_t(left) + right);
    uint64_t cropHeight = uint64_t(cropY) * (uint64_t(top) + bottom);
    out.width = static_cast<uint16_t>(width - cropWidth);
    out.height = static_cast<uint16_t>(height - cropHeight);
}

} // namespace

void AvcPictureSize(const uint8_t* record, uint32_t size, FlvPictureSize& out)
{
    if (size < 6) return;
    uint32_t sets = record[5] & 0x1F;
    uint32_t at = 6;
    for (uint32_t i = 0; i < sets; ++i) {
        // Each advance of at is checked against the bytes left, so at stays within size and this
        // unsigned subtraction cannot wrap.
        if (size - at < 2) return;
        uint32_t length = uint32_t(record[at]) << 8 | record[at + 1];
        at += 2;
        if (size - at < length) return;
        const uint8_t* unit = record + at;
        at += length;
        // Unit type 7 is a sequence parameter set. Its header byte is not part of the fields,
        // hence unit + 1 and the need for more than one byte.
        if (length > 1 && (unit[0] & 0x1F) == 7) ParseSps(Unescape(unit + 1, length - 1), out);
    }
}

} // namespace FLVUtils
