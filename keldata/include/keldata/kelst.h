// KelShortText: the ST value representation.
#ifndef KELDATA_KELST_H
#define KELDATA_KELST_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelShortText : public KelByteString {
public:
    explicit KelShortText(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_ST)), len)
    {
    }

    /// Whether the text is a valid ST value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &charset = "");
    KelObject *clone() const override { return new (std::nothrow) KelShortText(*this); }
};

#endif
