// KelSignedLong: the SL value representation.
#ifndef KELDATA_KELSL_H
#define KELDATA_KELSL_H

#include <new>

#include "keldata/kelnum.h"

// Holds signed 32-bit numbers, each counted separately by the VM check, so 12 bytes are three
// values.
class KELDATA_EXPORT KelSignedLong : public KelNumberElement<int, EVR_SL> {
public:
    using KelNumberElement<int, EVR_SL>::KelNumberElement;

    UtCondition getSint32(int &value, unsigned long pos = 0) const override { return getNumber(value, pos); }
    // The bytes are made unique before the write, so a clone that shared them keeps its old
    // number.
    UtCondition putSint32(int value, unsigned long pos = 0) override { return putNumber(value, pos); }
    KelObject *clone() const override { return new (std::nothrow) KelSignedLong(*this); }
};

#endif
