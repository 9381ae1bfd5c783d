// KelUnsigned64bitVeryLong: the UV value representation.
#ifndef KELDATA_KELUV_H
#define KELDATA_KELUV_H

#include <new>

#include "keldata/kelnum.h"

// Holds 64-bit unsigned binary values through the shared number template, adding only a clone that
// gives null when memory is exhausted.
class KELDATA_EXPORT KelUnsigned64bitVeryLong : public KelNumberElement<unsigned long long, EVR_UV> {
public:
    using KelNumberElement<unsigned long long, EVR_UV>::KelNumberElement;

    KelObject *clone() const override { return new (std::nothrow) KelUnsigned64bitVeryLong(*this); }
};

#endif
