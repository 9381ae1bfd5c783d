// KelIntegerString: the IS value representation.
#ifndef KELDATA_KELIS_H
#define KELDATA_KELIS_H

#include <new>

#include "keldata/kelbytes.h"

class KELDATA_EXPORT KelIntegerString : public KelByteString {
public:
    explicit KelIntegerString(const KelTag &tag, unsigned long len = 0)
        : KelByteString(KelTag(tag.getKey(), KelVR(EVR_IS)), len)
    {
    }

    UtCondition getSint32(int &value, unsigned long pos = 0) const override;
    UtCondition putSint32(int value, unsigned long pos = 0) override;
    /// Whether the text is a valid IS value whose number of values the VM string allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelIntegerString(*this); }
};

#endif
