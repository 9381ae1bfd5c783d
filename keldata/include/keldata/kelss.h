// KelSignedShort: the SS value representation.
#ifndef KELDATA_KELSS_H
#define KELDATA_KELSS_H

#include <new>

#include "keldata/kelnum.h"

// Holds signed 16-bit numbers and also accepts the bytes of US and OW elements unchanged, so
// 0xFFFF taken from a US element reads here as -1.
class KELDATA_EXPORT KelSignedShort : public KelNumberElement<short, EVR_SS> {
public:
    using KelNumberElement<short, EVR_SS>::KelNumberElement;

    UtCondition getSint16(short &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    UtCondition putSint16(short value, unsigned long pos = 0) override { return putNumber(value, pos); }
    KelObject *clone() const override { return new (std::nothrow) KelSignedShort(*this); }
};

#endif
