// KelDecimalString: the DS value representation.
#ifndef KELDATA_KELDS_H
#define KELDATA_KELDS_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelDecimalString : public KelByteString {
public:
    explicit KelDecimalString(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_DS)), len)
    {
    }

    UtCondition getFloat64(double &value, unsigned long pos = 0) const override;
    UtCondition getFloat64Vector(UtVector<double> &values) const override;
    UtCondition putFloat64(double value, unsigned long pos = 0) override;
    /// Whether the text is a valid DS value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelDecimalString(*this); }
};

#endif
