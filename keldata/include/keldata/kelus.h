// KelUnsignedShort: the US value representation.
#ifndef KELDATA_KELUS_H
#define KELDATA_KELUS_H

#include <new>

#include "keldata/kelnum.h"

// Holds unsigned 16-bit numbers and also accepts the bytes of SS and OW elements unchanged, so -1
// taken from an SS element reads here as 65535.
class KELDATA_EXPORT KelUnsignedShort : public KelNumberElement<unsigned short, EVR_US> {
public:
    using KelNumberElement<unsigned short, EVR_US>::KelNumberElement;

    // Position 3 reads bytes 6 and 7.
    UtCondition getUint16(unsigned short &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    UtCondition putUint16(unsigned short value, unsigned long pos = 0) override { return putNumber(value, pos); }
    KelObject *clone() const override { return new (std::nothrow) KelUnsignedShort(*this); }
};

#endif
