// KelDate: the DA value representation.
#ifndef KELDATA_KELDA_H
#define KELDATA_KELDA_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelDate : public KelByteString {
public:
    explicit KelDate(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_DA)), len)
    {
    }

    /// Whether the text is a valid DA value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n", bool oldFormat = false);
    KelObject *clone() const override { return new (std::nothrow) KelDate(*this); }
};

#endif
