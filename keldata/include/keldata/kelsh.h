// KelShortString: the SH value representation.
#ifndef KELDATA_KELSH_H
#define KELDATA_KELSH_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelShortString : public KelByteString {
public:
    explicit KelShortString(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_SH)), len)
    {
    }

    /// Whether the text is a valid SH value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n", const UtString &charset = "");
    KelObject *clone() const override { return new (std::nothrow) KelShortString(*this); }
};

#endif
