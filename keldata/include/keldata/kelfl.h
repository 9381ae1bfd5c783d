// KelFloatingPointSingle: the FL value representation.
#ifndef KELDATA_KELFL_H
#define KELDATA_KELFL_H

#include <new>

#include "keldata/kelnum.h"

// Binds the shared number template to float and VR FL, inheriting its constructors; only the
// Float32 accessors are overridden here, through getNumber and putNumber.
class KELDATA_EXPORT KelFloatingPointSingle : public KelNumberElement<float, EVR_FL> {
public:
    using KelNumberElement<float, EVR_FL>::KelNumberElement;

    UtCondition getFloat32(float &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    UtCondition putFloat32(float value, unsigned long pos = 0) override { return putNumber(value, pos); }
    // The nothrow form turns a failed allocation into null.
    KelObject *clone() const override { return new (std::nothrow) KelFloatingPointSingle(*this); }
};

#endif
