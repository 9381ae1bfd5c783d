// KelUniqueIdentifier: the UI value representation.
#ifndef KELDATA_KELUI_H
#define KELDATA_KELUI_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelUniqueIdentifier : public KelByteString {
public:
    explicit KelUniqueIdentifier(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_UI)), len)
    {
    }

    /// Whether the text is a valid UI value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelUniqueIdentifier(*this); }
};

#endif
