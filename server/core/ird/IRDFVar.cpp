/*
 * Turns a marker into a value object and holds the U29 and length rules that the value classes
 * share. ReadValue reads the marker, has Create make the object and lets that read its own body;
 * WriteValue is the reverse. The caller owns what ReadValue returns.
 */
#include "IRDFVar.h"

#include <algorithm>
#include <new>

#include "NWMP/NWInputStream.h"
#include "NWMP/NWOutputStream.h"
#include "NWMP/NWValueWriter.h"

#include "AMFVar.h"
#include "IRDFByteArray.h"
#include "IRDFScalars.h"
#include "IRDFString.h"
#include "IRDFTable.h"

using namespace NW;

namespace IRD {

namespace {

// The largest length a U29 carries without turning negative for the reader.
constexpr uint32_t kMaxLength = 0x0FFFFFFF;

IRDFVar* New(uint32_t marker)
{
    switch (marker) {
    case kIRDNull: return new IRDFNull;
    case kIRDFalse: return new IRDFFalse;
    case kIRDTrue: return new IRDFTrue;
    case kIRDInt: return new IRDFInt;
    case kIRDDouble: return new IRDFDouble;
    case kIRDString: return new IRDFString;
    case kIRDXmlDoc: return new IRDFXmlDoc;
    case kIRDDate: return new IRDFDate;
    case kIRDArray: return new IRDFArray;
    case kIRDObject: return new IRDFObject;
    case kIRDXml: return new IRDFXml;
    case kIRDByteArray: return new IRDFByteArray;
    default: return nullptr;
    }
}

} // namespace

IRDFVar* IRDFVar::Create(uint32_t marker)
{
    try {
        return New(marker);
    } catch (...) {
        // A pool that cannot grow: the caller treats the value as missing.
        return nullptr;
    }
}

IRDFVar* IRDFVar::ReadValue(NWInputStream& in, bool& intact)
{
    uint8_t marker = 0;
    if (in.ReadByte(marker) != 1) {
        intact = false;
        return nullptr;
    }
    IRDFVar* value = Create(marker);
    // The value is returned even when cut short. intact is only ever lowered here, so the caller
    // must set it to true beforehand.
    if (value != nullptr && !value->Read(in))
        intact = false;
    return value;
}

IRDFVar* IRDFVar::ReadValue(NWInputStream& in)
{
    bool intact = true;
    return ReadValue(in, intact);
}

void IRDFVar::WriteValue(NWOutputStream& out, const IRDFVar* value)
{
    if (value == nullptr)
        return;
    out.WriteByte(value->Marker());
    value->Write(out);
}

bool ReadU29(NWInputStream& in, int32_t& value)
{
    int32_t read = 0;
    if (AMFUtils::ReadInt29(in, read) == 0)
        return false;
    // Set only on success, so a failed read leaves the caller's value alone.
    value = read;
    return true;
}

bool ReadLength(NWInputStream& in, uint32_t& length)
{
    int32_t value = 0;
    length = 0;
    // A U29 with bit 28 set comes back negative: 0x10000000 reads as -268435456 and is refused. A
    // length equal to the input left is accepted.
    if (!ReadU29(in, value) || value < 0 || static_cast<uint64_t>(value) > in.GetAvailable())
        return false;
    length = static_cast<uint32_t>(value);
    return true;
}

void WriteCounted(NWOutputStream& out, const void* bytes, uint32_t length)
{
    // Cut before it is written, so that the length sent and the bytes after it agree: 0x10000000
    // becomes 0x0FFFFFFF.
    length = std::min(length, kMaxLength);
    NWValueWriter::WriteU29(out, length);
    if (length > 0)
        out.Write(bytes, length);
}

} // namespace IRD
