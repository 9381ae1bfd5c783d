// KelUnlimitedText: the UT value representation.
#ifndef KELDATA_KELUT_H
#define KELDATA_KELUT_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelUnlimitedText : public KelByteString {
public:
    explicit KelUnlimitedText(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_UT)), len)
    {
    }

    /// Whether the text is a valid UT value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &charset = "");
    KelObject *clone() const override { return new (std::nothrow) KelUnlimitedText(*this); }
};

#endif
