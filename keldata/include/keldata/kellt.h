// KelLongText: the LT value representation.
#ifndef KELDATA_KELLT_H
#define KELDATA_KELLT_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelLongText : public KelByteString {
public:
    explicit KelLongText(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_LT)), len)
    {
    }

    /// Whether the text is a valid LT value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &charset = "");
    KelObject *clone() const override { return new (std::nothrow) KelLongText(*this); }
};

#endif
