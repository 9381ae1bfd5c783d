// KelFloatingPointDouble: the FD value representation.
#ifndef KELDATA_KELFD_H
#define KELDATA_KELFD_H

#include <new>

#include "keldata/kelnum.h"

// Binds the shared number template to double and VR FD, inheriting its constructors and routing
// the virtual Float64 accessors to its getNumber and putNumber.
class KELDATA_EXPORT KelFloatingPointDouble : public KelNumberElement<double, EVR_FD> {
public:
    using KelNumberElement<double, EVR_FD>::KelNumberElement;

    UtCondition getFloat64(double &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    UtCondition putFloat64(double value, unsigned long pos = 0) override { return putNumber(value, pos); }
    // Null when memory is exhausted, so callers must check.
    KelObject *clone() const override { return new (std::nothrow) KelFloatingPointDouble(*this); }
};

#endif
