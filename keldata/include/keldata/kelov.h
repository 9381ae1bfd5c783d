// KelOther64bitVeryLong: the OV value representation.
#ifndef KELDATA_KELOV_H
#define KELDATA_KELOV_H

#include <new>

#include "keldata/kelnum.h"

// Holds unsigned 64-bit numbers; it adds no typed getter or putter, so numbers pass as text
// through the base's string methods.
class KELDATA_EXPORT KelOther64bitVeryLong : public KelNumberElement<unsigned long long, EVR_OV> {
public:
    using KelNumberElement<unsigned long long, EVR_OV>::KelNumberElement;

    KelObject *clone() const override { return new (std::nothrow) KelOther64bitVeryLong(*this); }
};

#endif
