/*
 * Turns markers into value objects and supplies the reading and writing steps that the value
 * classes share. ReadValue creates an object for the marker and lets it read its body; containers
 * call ReadValue again for their parts. The nested calls share the stream's AMFContext, which
 * carries the encoding, the nesting depth and the reference tables. WriteValue lets the value
 * write itself under the same arrangement. A stream that has no context is lent one until the
 * outermost call returns.
 */
#include "AMFVar.h"

#include "AMFContext.h"
#include "AMFScalars.h"
#include "AMFSequence.h"
#include "AMFString.h"
#include "AMFTable.h"
#include "NWMP/NWInputStream.h"
#include "NWMP/NWLogFunctions.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

using namespace NW;

namespace AMFUtils {

namespace {

// Gives a stream without context a private one for the length of one top-level call.
class ContextScope {
public:
    explicit ContextScope(NWInputStream& in) : m_in(&in)
    {
        // Nested calls find the context that the outermost one installed and keep using it, so
        // indexes stay valid across the whole value.
        if (in.GetContext() == nullptr)
            in.SetContext(&m_own);
        m_context = static_cast<AMFContext*>(in.GetContext());
    }
    explicit ContextScope(NWOutputStream& out) : m_out(&out)
    {
        if (out.GetContext() == nullptr)
            out.SetContext(&m_own);
        m_context = static_cast<AMFContext*>(out.GetContext());
    }
    ~ContextScope()
    {
        // Only the scope that lent its own context takes it back. It has to, because m_own dies
        // with the scope and the stream would keep a dangling pointer.
        if (m_context != &m_own)
            return;
        if (m_in != nullptr)
            m_in->SetContext(nullptr);
        if (m_out != nullptr)
            m_out->SetContext(nullptr);
    }
    AMFContext& Context() { return *m_context; }

private:
    NWInputStream* m_in = nullptr;
    NWOutputStream* m_out = nullptr;
    AMFContext m_own;
    // Points either to m_own or to the context the stream already had.
    AMFContext* m_context;
};

// Markers without a type, such as 4 or 7, give null, which makes ReadValue fail.
AMFVar* CreateAmf0(uint32_t marker)
{
    switch (marker) {
    case 0: return new AMFNumber;
    case 1: return new AMFBool;
    case 2: return new AMFString;
    case 3: return new AMF0Object;
    case 5: return new AMFNull;
    case 6: return new AMFUndefined;
    case 8: return new AMF0ECMAArray;
    case 10: return new AMF0SArray;
    case 11: return new AMFDate;
    case 12: {
        AMFString* text = new AMFString;
        // Makes AMFString::Read take a 32-bit length.
        text->m_long = true;
        return text;
    }
    case 15: return new AMF0XmlDoc;
    case 16: return new AMF0TObject;
    case 17: return new AMFAVMPlus;
    default: return nullptr;
    }
}

AMFVar* CreateAmf3(uint32_t marker)
{
    switch (marker) {
    case 0: return new AMFUndefined;
    case 1: return new AMFNull;
    case 2: return new AMFBool(false);
    case 3: return new AMFBool(true);
    case 4: {
        AMFNumber* number = new AMFNumber;
        // Makes AMFNumber::Read take the variable-length integer instead of a double.
        number->m_isInteger = true;
        return number;
    }
    case 5: return new AMFNumber;
    case 6: return new AMFString;
    case 7: return new AMF3XmlDoc;
    case 8: return new AMFDate;
    case 9: return new AMF3Array;
    case 10: return new AMFObject;
    case 11: return new AMF3Xml;
    case 12: return new AMF3BArray;
    default: return nullptr;
    }
}

} // namespace

// Copies the reference state into a fresh clone and returns it. The owner is not cloned: both
// values point to the same one.
AMFVar* AMFVar::CopyBase(AMFVar* copy) const
{
    copy->m_refIndex = m_refIndex;
    copy->m_owner = m_owner;
    copy->m_isReference = m_isReference;
    return copy;
}

// Reads the header shared by AMF3 objects, arrays and byte arrays. The low bit of c tells inline
// from reference and is left in, so callers shift it out: 7 is inline with 3 in the upper bits, 6
// is a reference to entry 3. If the header cannot be read, c is unchanged.
AMFVar::Amf3Header AMFVar::ReadAmf3Header(NWInputStream& in, uint32_t& c,
                                          AMFVar* (AMFContext::*lookup)(uint32_t) const)
{
    int32_t header = 0;
    if (ReadInt29(in, header) == 0)
        return kHeaderMissing;
    c = static_cast<uint32_t>(header) & 0x1FFFFFFF;
    if (c & 1)
        return kHeaderInline;
    MarkReference(c >> 1);
    AMFContext* context = ContextOf(in);
    // An index beyond the table, or a missing context, gives a null owner; the value still counts
    // as a reference that was read.
    SetOwner(context ? (context->*lookup)(c >> 1) : nullptr);
    return kHeaderReference;
}

// The kAMF type ids are matched first and give the same class in both encodings. Other numbers are
// taken as wire markers of the chosen encoding.
AMFVar* CreateValue(uint32_t marker, bool amf3)
{
    switch (marker) {
    case kAMFUndefined: return new AMFUndefined;
    case kAMFNull: return new AMFNull;
    case kAMFBool: return new AMFBool;
    case kAMFNumber: return new AMFNumber;
    case kAMFDate: return new AMFDate;
    case kAMFString: return new AMFString;
    case kAMFArray3: return new AMF3Array;
    case kAMFObject: return new AMFObject;
    default: return amf3 ? CreateAmf3(marker) : CreateAmf0(marker);
    }
}

// The cast is unchecked: a context set on the stream has to be an AMFContext.
AMFContext* ContextOf(NWInputStream& in)
{
    return static_cast<AMFContext*>(in.GetContext());
}

AMFContext* ContextOf(NWOutputStream& out)
{
    return static_cast<AMFContext*>(out.GetContext());
}

int EncodingOf(NWInputStream& in)
{
    AMFContext* context = ContextOf(in);
    // A stream without context counts as AMF0.
    return context ? context->GetEncoding() : AMFContext::kAMF0;
}

int EncodingOf(NWOutputStream& out)
{
    AMFContext* context = ContextOf(out);
    return context ? context->GetEncoding() : AMFContext::kAMF0;
}

AMFVar* ReadValue(NWInputStream& in)
{
    ContextScope scope(in);
    AMFContext& context = scope.Context();
    int encoding = context.GetEncoding();
    AMFVar* value = nullptr;
    // Enter raises the depth even when it refuses, so Leave below must run on both paths. Level 64
    // is still read; level 65 is logged and gives null.
    if (!context.Enter()) {
        nw_log_error(__FILE__, __LINE__, "AMFUtils::ReadValue", "AMF values nested deeper than %u",
                     AMFContext::kMaxDepth);
    } else {
        for (;;) {
            // The result of ReadByte is not checked. If no byte is stored, 5 stands: null in AMF0,
            // but in AMF3 a double whose body must still be read.
            uint8_t marker = 5;
            in.ReadByte(marker);
            value = CreateValue(marker, context.GetEncoding() == AMFContext::kAMF3);
            if (value == nullptr)
                break;
            // The switch marker is not a value itself: the loop goes round once more and reads the
            // next marker as AMF3. If the data ends here, the result is null.
            if (value->TypeId() == kAMFAvmPlus) {
                delete value;
                value = nullptr;
                if (in.IsEof())
                    break;
                context.SetEncoding(AMFContext::kAMF3);
                continue;
            }
            if (!value->Read(in)) {
                // Deleting a partly read container also frees the parts it has collected.
                delete value;
                value = nullptr;
            }
            break;
        }
    }
    context.Leave();
    // Ends an AMF3 switch with the value it was meant for, so the next value in an AMF0 container
    // is read as AMF0 again.
    context.SetEncoding(encoding);
    return value;
}

bool WriteValue(NWOutputStream& out, AMFVar* value)
{
    // Null writes no bytes and counts as success, whereas a table entry without value writes a
    // null marker.
    if (value == nullptr)
        return true;
    ContextScope scope(out);
    return value->Write(out);
}

bool ReadValues(NWInputStream& in, uint32_t count, std::vector<AMFVar*>& values)
{
    // Every value takes at least one byte: a count beyond the data cannot be met.
    for (uint32_t i = 0; i < count; ++i) {
        if (in.IsEof())
            return false;
        // On failure the earlier values stay in the vector, and its owner must free them.
        AMFVar* value = ReadValue(in);
        if (value == nullptr)
            return false;
        values.push_back(value);
    }
    return true;
}

// Reads one to four bytes and returns how many, or 0 when the data ends early. The first three
// carry seven bits each, with the high bit announcing another byte: 0x81 0x00 gives 1 << 7 | 0 =
// 128.
uint32_t ReadInt29(NWInputStream& in, int32_t& value)
{
    uint32_t result = 0;
    uint32_t count = 0;
    uint8_t byte = 0;
    while (count < 3) {
        if (in.ReadByte(byte) != 1)
            return 0;
        ++count;
        result = result << 7 | (byte & 0x7F);
        if (!(byte & 0x80))
            break;
    }
    // A fourth byte follows only if the third still has its high bit set. It gives all eight bits,
    // which makes 21 + 8 = 29.
    if (count == 3 && (byte & 0x80)) {
        if (in.ReadByte(byte) != 1)
            return 0;
        ++count;
        result = result << 8 | byte;
    }
    // Bit 28 is the sign. Four bytes of 0xFF give 0x1FFFFFFF, and subtracting 0x20000000 leaves
    // -1.
    if (result & 0x10000000)
        value = static_cast<int32_t>(result) - 0x20000000;
    else
        value = static_cast<int32_t>(result);
    return count;
}

bool ReadText(NWInputStream& in, uint32_t n, std::string& text)
{
    text.clear();
    // Checked before the resize, so a large length cannot allocate more than the data holds. The
    // remaining data is skipped and the text stays empty.
    if (in.GetAvailable() < n) {
        in.Skip(static_cast<uint32_t>(in.GetAvailable()));
        return false;
    }
    text.resize(n);
    return n == 0 || in.Read(text.data(), n) == n;
}

// Writes the inline form without a marker: five bytes of text get the header 5 << 1 | 1 = 11,
// empty text the single byte 1.
bool WriteText3(NWOutputStream& out, const std::string& text)
{
    uint32_t n = static_cast<uint32_t>(text.size());
    return NWValueWriter::WriteU29(out, n << 1 | 1) > 0 && out.Write(text.data(), n) == n;
}

// Reads a string without a type marker. AMF3 names use the same table as string values, so indexes
// run through both in order of arrival.
bool ReadName(NWInputStream& in, std::string& text)
{
    text.clear();
    if (EncodingOf(in) != AMFContext::kAMF3) {
        uint16_t n = 0;
        return in.ReadUInt16(n) == 2 && ReadText(in, n, text);
    }
    AMFContext* context = ContextOf(in);
    int32_t header = 0;
    if (ReadInt29(in, header) == 0)
        return false;
    uint32_t c = static_cast<uint32_t>(header) & 0x1FFFFFFF;
    // The empty name takes no table entry; containers use it as their end sign.
    if (c == 1)
        return true;
    if (!(c & 1)) {
        // An index that is not in the table gives empty text and still succeeds.
        const std::string* known = context ? context->ReadStringAt(c >> 1) : nullptr;
        if (known != nullptr)
            text = *known;
        return true;
    }
    if (!ReadText(in, c >> 1, text))
        return false;
    if (context != nullptr)
        context->PushReadString(text);
    return true;
}

bool WriteName(NWOutputStream& out, const char* text, uint32_t length, bool withMarker)
{
    if (EncodingOf(out) == AMFContext::kAMF3) {
        if (withMarker && out.WriteByte(6) != 1)
            return false;
        // The text goes out inline even if it was written before, and it is not entered into the
        // table here.
        return NWValueWriter::WriteU29(out, length << 1 | 1) > 0 && out.Write(text, length) == length;
    }
    // 65534 bytes still take the 16-bit length and marker 2; from 65535 on, it is the 32-bit
    // length and marker 12.
    bool isLong = length > 65534;
    if (withMarker && out.WriteByte(isLong ? 12 : 2) != 1)
        return false;
    uint32_t written = isLong ? out.WriteUInt32(length) : out.WriteUInt16(static_cast<uint16_t>(length));
    return written > 0 && out.Write(text, length) == length;
}

} // namespace AMFUtils
