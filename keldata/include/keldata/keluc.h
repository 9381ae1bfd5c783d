// KelUnlimitedCharacters: the UC value representation.
#ifndef KELDATA_KELUC_H
#define KELDATA_KELUC_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelUnlimitedCharacters : public KelByteString {
public:
    explicit KelUnlimitedCharacters(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_UC)), len)
    {
    }

    /// Whether the text is a valid UC value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n", const UtString &charset = "");
    KelObject *clone() const override { return new (std::nothrow) KelUnlimitedCharacters(*this); }
};

#endif
