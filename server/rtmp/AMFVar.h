#pragma once
// One decoded AMF value. The encoding is AMF0; the AMF0 marker 0x11 switches to AMF3 for the one
// value that follows. Values read and write their bodies through streams whose context is the
// connection's AMFContext (a private one is used when the stream has none).
#include <cstdint>
#include <string>
#include <vector>

#include "NWMP/NWNodeList.h"

namespace NW {
class NWInputStream;
class NWOutputStream;
}

namespace AMFUtils {

class AMFContext;

enum AMFKind : uint32_t {
    kAMFTypedObject = 0x03,
    kAMFEcmaArray = 0x08,
    kAMFStrictArray = 0x0A,
    kAMFXmlDoc0 = 0x0F,
    kAMFXmlDoc3 = 0x07,
    kAMFXml3 = 0x0B,
    kAMFByteArray = 0x0C,
    kAMFAvmPlus = 0x11,
    kAMFUndefined = 0x20,
    kAMFNull = 0x21,
    kAMFBool = 0x22,
    kAMFNumber = 0x23,
    kAMFDate = 0x24,
    kAMFString = 0x25,
    kAMFArray3 = 0x27,
    kAMFObject = 0x28,
    kAMFTableEntry = 0x31,
};

class AMFVar : public NW::NWNodeList::Node {
public:
    static constexpr uint32_t kNoReference = 0x10000000;

    AMFVar() = default;
    AMFVar(const AMFVar&) = delete;
    AMFVar& operator=(const AMFVar&) = delete;
    ~AMFVar() override = default;

    virtual uint32_t TypeId() const = 0;
    // The value with its marker, in the stream context's encoding; false when the stream ran dry.
    virtual bool Write(NW::NWOutputStream& out) = 0;
    // The body after the marker; false ends the decoding of the enclosing message.
    virtual bool Read(NW::NWInputStream& in) = 0;
    virtual AMFVar* Clone() const = 0;
    virtual void SetOwner(AMFVar* value) { m_owner = value; }

    // Decoded as an AMF3 reference to table entry m_refIndex.
    bool IsReference() const { return m_isReference; }
    void MarkReference(uint32_t index)
    {
        m_refIndex = index;
        m_isReference = true;
    }

    uint32_t m_refIndex = kNoReference;
    AMFVar* m_owner = nullptr;

protected:
    // Clone's part of the base fields.
    AMFVar* CopyBase(AMFVar* copy) const;

    enum Amf3Header { kHeaderMissing, kHeaderReference, kHeaderInline };
    // The U29 header of an AMF3 object, array or byte array. An even header makes this value a
    // reference to entry c >> 1 of the decoding table that lookup reads; an odd one comes back in c.
    Amf3Header ReadAmf3Header(NW::NWInputStream& in, uint32_t& c, AMFVar* (AMFContext::*lookup)(uint32_t) const);

private:
    bool m_isReference = false;
};

// A new empty value for a marker (AMF3 markers when amf3 is set) or a kind code; null otherwise.
AMFVar* CreateValue(uint32_t marker, bool amf3);
// A new value or null; the encoding in force is restored before returning.
AMFVar* ReadValue(NW::NWInputStream& in);
bool WriteValue(NW::NWOutputStream& out, AMFVar* value);
// Appends count values; false at the first that cannot be read or when the data ends first.
bool ReadValues(NW::NWInputStream& in, uint32_t count, std::vector<AMFVar*>& values);
// Entry, class and shared-object names: a 16-bit length in AMF0, a U29 string in AMF3.
bool ReadName(NW::NWInputStream& in, std::string& text);
bool WriteName(NW::NWOutputStream& out, const char* text, uint32_t length, bool withMarker);
// AMF3 29-bit integer, sign-extended; the bytes consumed, 0 when a byte is missing.
uint32_t ReadInt29(NW::NWInputStream& in, int32_t& value);

// The encoding in force on a stream (AMF0 when it carries no context).
int EncodingOf(NW::NWInputStream& in);
int EncodingOf(NW::NWOutputStream& out);
AMFContext* ContextOf(NW::NWInputStream& in);
AMFContext* ContextOf(NW::NWOutputStream& out);
// Reads exactly n bytes as text; false (text empty, the rest of the data skipped) when fewer remain.
bool ReadText(NW::NWInputStream& in, uint32_t n, std::string& text);
// Writes the U29 of an AMF3 string header (length << 1 | 1) and the bytes.
bool WriteText3(NW::NWOutputStream& out, const std::string& text);

} // namespace AMFUtils
