// KelUnsignedLong: the UL value representation.
#ifndef KELDATA_KELUL_H
#define KELDATA_KELUL_H

#include <new>

#include "keldata/kelnum.h"

// Holds unsigned 32-bit numbers as KelOtherLong does, but the VM check counts each one: 8 bytes
// are two values here and one there.
class KELDATA_EXPORT KelUnsignedLong : public KelNumberElement<unsigned int, EVR_UL> {
public:
    using KelNumberElement<unsigned int, EVR_UL>::KelNumberElement;

    UtCondition getUint32(unsigned int &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    // A position that would take the value past KelValue::maxLength gives EC_IllegalParameter
    // before anything is resized.
    UtCondition putUint32(unsigned int value, unsigned long pos = 0) override { return putNumber(value, pos); }
    KelObject *clone() const override { return new (std::nothrow) KelUnsignedLong(*this); }
};

#endif
