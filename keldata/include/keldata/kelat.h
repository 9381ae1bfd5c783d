// KelAttributeTag: the AT value representation.
#ifndef KELDATA_KELAT_H
#define KELDATA_KELAT_H

#include <new>

#include "keldata/kelelem.h"

/// Tags as values: pairs of 16-bit numbers. As text each value reads "(gggg,eeee)"; puts
/// accept "(gggg,eeee)", "gggg,eeee" and "ggggeeee" in either case of hex digits.
class KELDATA_EXPORT KelAttributeTag : public KelElement {
public:
    explicit KelAttributeTag(const KelTag &tag, unsigned long len = 0)
        : KelElement(KelTag(tag.getKey(), KelVR(EVR_AT)), len)
    {
    }

    unsigned long card() const override;
    UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const override;
    UtCondition getUtString(UtString &value, unsigned long pos = 0, bool normalize = true) const override;
    UtCondition getUtStringArray(UtString &value, bool normalize = true) const override;
    UtCondition putUtStringArray(const UtString &value) override;
    UtCondition getTagVal(KelTagKey &value, unsigned long pos = 0) const override;
    UtCondition putTagVal(const KelTagKey &value, unsigned long pos = 0) override;

    /// Whether the text is a list of tags in one of the forms above whose count the VM allows.
    static UtCondition checkStringValue(const UtString &value, const UtString &vm = "1-n");
    KelObject *clone() const override { return new (std::nothrow) KelAttributeTag(*this); }
};

#endif
