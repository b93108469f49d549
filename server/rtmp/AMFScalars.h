/*
 * Declares the leaf values that ReadValue creates from a marker and then fills through Read. Where
 * the marker already says everything, Read consumes nothing and reports success. Clones are built
 * from the value and passed through CopyBase, which adds the reference state.
 */
#pragma once
// AMF values without parts: undefined, null, boolean, number, date and the AVM+ switch.
#include "AMFVar.h"

namespace AMFUtils {

class AMFUndefined : public AMFVar {
public:
    uint32_t TypeId() const override { return kAMFUndefined; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream&) override { return true; }
    AMFVar* Clone() const override { return CopyBase(new AMFUndefined); }
};

class AMFNull : public AMFVar {
public:
    uint32_t TypeId() const override { return kAMFNull; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream&) override { return true; }
    AMFVar* Clone() const override { return CopyBase(new AMFNull); }
};

class AMFBool : public AMFVar {
public:
    explicit AMFBool(bool value = false) : m_value(value) {}
    uint32_t TypeId() const override { return kAMFBool; }
    bool Write(NW::NWOutputStream& out) override;
    // AMF3 booleans carry their value in the marker and have no body.
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override { return CopyBase(new AMFBool(m_value)); }

    bool m_value;
};

class AMFNumber : public AMFVar {
public:
    explicit AMFNumber(double value = 0) : m_value(value) {}
    // Sets both the integer and the double field and returns a new object that the caller owns.
    static AMFNumber* Integer(int32_t value);
    uint32_t TypeId() const override { return kAMFNumber; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override;
    // While m_isInteger is set, m_integer wins, so assigning m_value directly does not change the
    // result; use SetValue.
    double Value() const { return m_isInteger ? m_integer : m_value; }
    // Clears the integer flag, so even a whole number is then written to AMF3 as a double:
    // SetValue(5) gives marker 5 and eight bytes.
    void SetValue(double value)
    {
        m_value = value;
        m_isInteger = false;
    }

    double m_value;
    // Counts only while m_isInteger is set.
    int32_t m_integer = 0;
    bool m_isInteger = false;
};

class AMFDate : public AMFVar {
public:
    explicit AMFDate(double milliseconds = 0) : m_value(milliseconds) {}
    uint32_t TypeId() const override { return kAMFDate; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream& in) override;
    AMFVar* Clone() const override { return CopyBase(new AMFDate(m_value)); }

    double m_value;
};

// Signals that the next value is in AMF3. ReadValue deletes it, switches the encoding and reads
// on, so it is not handed to callers.
class AMFAVMPlus : public AMFVar {
public:
    uint32_t TypeId() const override { return kAMFAvmPlus; }
    bool Write(NW::NWOutputStream& out) override;
    bool Read(NW::NWInputStream&) override { return true; }
    AMFVar* Clone() const override { return CopyBase(new AMFAVMPlus); }
};

} // namespace AMFUtils
