// KelOtherLong: the OL value representation.
#ifndef KELDATA_KELOL_H
#define KELDATA_KELOL_H

#include <new>

#include "keldata/kelnum.h"

// Holds unsigned 32-bit numbers that the VM check takes together as one value, or as none when the
// element is empty.
class KELDATA_EXPORT KelOtherLong : public KelNumberElement<unsigned int, EVR_OL> {
public:
    using KelNumberElement<unsigned int, EVR_OL>::KelNumberElement;

    UtCondition getUint32(unsigned int &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    // Writing position 2 of a one-number element grows it from 4 to 12 bytes, with position 1
    // zero.
    UtCondition putUint32(unsigned int value, unsigned long pos = 0) override { return putNumber(value, pos); }
    KelObject *clone() const override { return new (std::nothrow) KelOtherLong(*this); }
};

#endif
