// KelTime: the TM value representation.
#ifndef KELDATA_KELTM_H
#define KELDATA_KELTM_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelTime : public KelByteString {
public:
    explicit KelTime(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_TM)), len)
    {
    }

    /// Whether the text is a valid TM value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n", bool oldFormat = false);
    KelObject *clone() const override { return new (std::nothrow) KelTime(*this); }
};

#endif
