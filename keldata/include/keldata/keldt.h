// KelDateTime: the DT value representation.
#ifndef KELDATA_KELDT_H
#define KELDATA_KELDT_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelDateTime : public KelByteString {
public:
    explicit KelDateTime(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_DT)), len)
    {
    }

    /// Whether the text is a valid DT value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelDateTime(*this); }
};

#endif
