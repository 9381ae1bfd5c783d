// KelPixelData: the pixel data element, native or encapsulated.
#ifndef KELDATA_KELPIXEL_H
#define KELDATA_KELPIXEL_H

#include <vector>

#include "keldata/kelobow.h"

/// Pixel data. Native pixel data is one value of bytes or words. Encapsulated pixel data
/// (compressed transfer syntaxes) is kept as read: a list of fragments, the first being the
/// basic offset table; its value accessors answer EC_IllegalCall.
class KELDATA_EXPORT KelPixelData : public KelOtherByteOtherWord {
public:
    explicit KelPixelData(const KelTag &tag, unsigned long len = 0);
    KelPixelData(const KelPixelData &) = default;
    KelPixelData &operator=(const KelPixelData &) = default;
    ~KelPixelData() override;

    bool isEmpty(bool normalize = true) const override;
    UtCondition clear() override;
    UtCondition copyFrom(const KelObject &rhs) override;
    KelObject *clone() const override;
    UtCondition putUint8Array(const unsigned char *data, unsigned long count) override;
    UtCondition putUint16Array(const unsigned short *data, unsigned long count) override;
    UtCondition getPartialValue(void *buffer, std::uint32_t byteOffset, std::uint32_t byteCount,
                                KelFileCache *cache = nullptr,
                                E_ByteOrder byteOrder = gLocalByteOrder) const override;

    bool isEncapsulated() const { return theEncapsulated; }
    /// Fragments of encapsulated pixel data, the basic offset table first.
    const std::vector<KelValue> &getFragments() const { return theFragments; }
    /// Makes the pixel data encapsulated (dropping a native value) and appends a fragment.
    UtCondition addFragment(const KelValue &fragment);

protected:
    /// Encapsulated pixel data has no value to point to: EC_IllegalCall.
    UtCondition arrayAccess() const override;

private:
    bool theEncapsulated = false;
    std::vector<KelValue> theFragments;
};

#endif
