// KelOtherFloat: the OF value representation.
#ifndef KELDATA_KELOF_H
#define KELDATA_KELOF_H

#include <new>

#include "keldata/kelnum.h"

// Holds 4-byte floats; text input is parsed as double and then narrowed, and text output asks for
// the single-precision form.
class KELDATA_EXPORT KelOtherFloat : public KelNumberElement<float, EVR_OF> {
public:
    using KelNumberElement<float, EVR_OF>::KelNumberElement;

    // A position at or past the count gives EC_IllegalParameter and leaves the argument untouched.
    UtCondition getFloat32(float &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    UtCondition putFloat32(float value, unsigned long pos = 0) override { return putNumber(value, pos); }
    KelObject *clone() const override { return new (std::nothrow) KelOtherFloat(*this); }
};

#endif
