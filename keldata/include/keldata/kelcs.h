// KelCodeString: the CS value representation.
#ifndef KELDATA_KELCS_H
#define KELDATA_KELCS_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelCodeString : public KelByteString {
public:
    explicit KelCodeString(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_CS)), len)
    {
    }

    /// Whether the text is a valid CS value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelCodeString(*this); }
};

#endif
