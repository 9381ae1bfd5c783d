// KelByteString: the base of the text VRs.
#ifndef KELDATA_KELBYTES_H
#define KELDATA_KELBYTES_H

#include "keldata/kelelem.h"

/// A text element: values separated by backslashes (except in LT, ST, UT and UR, which hold
/// one value), padded to even length when written. Normalising strips the trailing padding and,
/// where the VR gives them no meaning (AE, CS, DS, IS, LO, SH), leading spaces.
class KELDATA_EXPORT KelByteString : public KelElement {
public:
    explicit KelByteString(const KelTag &tag, unsigned long len = 0) : KelElement(tag, len) {}
    KelByteString(const KelByteString &) = default;
    KelByteString &operator=(const KelByteString &) = default;
    ~KelByteString() override;

    bool isEmpty(bool normalize = true) const override;
    unsigned long card() const override;
    UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const override;
    UtCondition getUtString(UtString &value, unsigned long pos = 0, bool normalize = true) const override;
    UtCondition getUtStringArray(UtString &value, bool normalize = true) const override;
    UtCondition putUtStringArray(const UtString &value) override;

    /// The byte that pads an odd value to even length (NUL for UI, space otherwise).
    char paddingChar() const;
    /// Whether the VR holds a single value in which backslashes are ordinary characters.
    bool isSingleValued() const;

protected:
    bool acceptsBytesOf(KelEVR vr) const override;

private:
    UtCondition joinValues(UtString &value, bool normalize) const;
};

#endif
