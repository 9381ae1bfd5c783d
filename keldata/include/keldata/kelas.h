// KelAgeString: the AS value representation.
#ifndef KELDATA_KELAS_H
#define KELDATA_KELAS_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelAgeString : public KelByteString {
public:
    explicit KelAgeString(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_AS)), len)
    {
    }

    /// Whether the text is a valid AS value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelAgeString(*this); }
};

#endif
