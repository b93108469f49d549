/*
 * Holds the values whose body has a fixed layout. Null, false and true are told apart by marker
 * alone, while the numbers and dates keep what Read took from the wire for Write to send. Each
 * Clone makes a new pooled object, so that the copy can have an owner of its own.
 */
#pragma once
// IRD values with fixed bodies: null, false, true, integer, double and date.
#include "NWMP/NWFixedAlloc.h"

#include "IRDFVar.h"

namespace IRD {

class IRDFNull : public IRDFVar, public NW::NWPooled<IRDFNull, 64> {
public:
    uint8_t Marker() const override { return kIRDNull; }
    void Write(NW::NWOutputStream&) const override {}
    // No body follows the marker, so this takes nothing from the input and cannot fail.
    bool Read(NW::NWInputStream&) override { return true; }
    IRDFVar* Clone() const override { return new IRDFNull; }
};

class IRDFFalse : public IRDFVar, public NW::NWPooled<IRDFFalse, 64> {
public:
    uint8_t Marker() const override { return kIRDFalse; }
    void Write(NW::NWOutputStream&) const override {}
    bool Read(NW::NWInputStream&) override { return true; }
    IRDFVar* Clone() const override { return new IRDFFalse; }
};

class IRDFTrue : public IRDFVar, public NW::NWPooled<IRDFTrue, 64> {
public:
    uint8_t Marker() const override { return kIRDTrue; }
    void Write(NW::NWOutputStream&) const override {}
    bool Read(NW::NWInputStream&) override { return true; }
    IRDFVar* Clone() const override { return new IRDFTrue; }
};

// Read from marker 4 as a U29, but always sent as a double of the value taken unsigned: every
// reader of IRD numbers expects marker 5.
class IRDFInt : public IRDFVar, public NW::NWPooled<IRDFInt, 64> {
public:
    explicit IRDFInt(int32_t value = 0) : m_value(value) {}
    // Create makes this class for marker 4, yet it reports 5: WriteValue sends this marker just
    // before the double that Write emits, and the two must match.
    uint8_t Marker() const override { return kIRDDouble; }
    void Write(NW::NWOutputStream& out) const override;
    bool Read(NW::NWInputStream& in) override;
    IRDFVar* Clone() const override { return new IRDFInt(m_value); }

    // Sign-extended by ReadU29: 0x1FFFFFFF on the wire is held as -1.
    int32_t m_value;
};

class IRDFDouble : public IRDFVar, public NW::NWPooled<IRDFDouble, 64> {
public:
    explicit IRDFDouble(double value = 0) : m_value(value) {}
    uint8_t Marker() const override { return kIRDDouble; }
    void Write(NW::NWOutputStream& out) const override;
    bool Read(NW::NWInputStream& in) override;
    IRDFVar* Clone() const override { return new IRDFDouble(m_value); }

    double m_value;
};

// A U29 and then a double, in that order both ways.
class IRDFDate : public IRDFVar, public NW::NWPooled<IRDFDate, 64> {
public:
    uint8_t Marker() const override { return kIRDDate; }
    void Write(NW::NWOutputStream& out) const override;
    bool Read(NW::NWInputStream& in) override;
    IRDFVar* Clone() const override;

    int32_t m_integer = 0;
    double m_value = 0;
};

} // namespace IRD
