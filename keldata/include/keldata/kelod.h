// KelOtherDouble: the OD value representation.
#ifndef KELDATA_KELOD_H
#define KELDATA_KELOD_H

#include <new>

#include "keldata/kelnum.h"

// Holds doubles on top of the base's storage and text conversion; however many there are, the VM
// check counts them as one value.
class KELDATA_EXPORT KelOtherDouble : public KelNumberElement<double, EVR_OD> {
public:
    using KelNumberElement<double, EVR_OD>::KelNumberElement;

    UtCondition getFloat64(double &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    // Position 3 on an empty element grows the value to 32 bytes.
    UtCondition putFloat64(double value, unsigned long pos = 0) override { return putNumber(value, pos); }
    KelObject *clone() const override { return new (std::nothrow) KelOtherDouble(*this); }
};

#endif
