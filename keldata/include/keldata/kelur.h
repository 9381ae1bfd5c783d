// KelUniversalResourceIdentifierOrLocator: the UR value representation.
#ifndef KELDATA_KELUR_H
#define KELDATA_KELUR_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelUniversalResourceIdentifierOrLocator : public KelByteString {
public:
    explicit KelUniversalResourceIdentifierOrLocator(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_UR)), len)
    {
    }

    /// Whether the text is a valid UR value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value);
    KelObject *clone() const override { return new (std::nothrow) KelUniversalResourceIdentifierOrLocator(*this); }
};

#endif
