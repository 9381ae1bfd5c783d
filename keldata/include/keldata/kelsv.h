// KelSigned64bitVeryLong: the SV value representation.
#ifndef KELDATA_KELSV_H
#define KELDATA_KELSV_H

#include <new>

#include "keldata/kelnum.h"

// Holds signed 64-bit numbers, each counted separately by the VM check; they are set and read as
// text through the base.
class KELDATA_EXPORT KelSigned64bitVeryLong : public KelNumberElement<long long, EVR_SV> {
public:
    using KelNumberElement<long long, EVR_SV>::KelNumberElement;

    KelObject *clone() const override { return new (std::nothrow) KelSigned64bitVeryLong(*this); }
};

#endif
