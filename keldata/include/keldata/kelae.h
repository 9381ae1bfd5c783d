// KelApplicationEntity: the AE value representation.
#ifndef KELDATA_KELAE_H
#define KELDATA_KELAE_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelApplicationEntity : public KelByteString {
public:
    explicit KelApplicationEntity(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_AE)), len)
    {
    }

    /// Whether the text is a valid AE value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelApplicationEntity(*this); }
};

#endif
