// KelPersonName: the PN value representation.
#ifndef KELDATA_KELPN_H
#define KELDATA_KELPN_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelPersonName : public KelByteString {
public:
    explicit KelPersonName(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_PN)), len)
    {
    }

    /// Whether the text is a valid PN value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n", const UtString &charset = "");
    KelObject *clone() const override { return new (std::nothrow) KelPersonName(*this); }
};

#endif
