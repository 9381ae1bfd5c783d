// KelLongString: the LO value representation.
#ifndef KELDATA_KELLO_H
#define KELDATA_KELLO_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelLongString : public KelByteString {
public:
    explicit KelLongString(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_LO)), len)
    {
    }

    /// Whether the text is a valid LO value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n", const UtString &charset = "");
    KelObject *clone() const override { return new (std::nothrow) KelLongString(*this); }
};

#endif
