// KelOtherByteOtherWord: the OB and OW value representations (and UN through KelUnknown).
#ifndef KELDATA_KELOBOW_H
#define KELDATA_KELOBOW_H

#include "keldata/kelelem.h"

/// Bytes or 16-bit words. The VR follows the tag: OB, OW, UN, or "OB or OW" from the
/// dictionary, which becomes OB after a byte put and OW after a word put.
class KELDATA_EXPORT KelOtherByteOtherWord : public KelElement {
public:
    explicit KelOtherByteOtherWord(const KelTag &tag, unsigned long len = 0);
    KelOtherByteOtherWord(const KelOtherByteOtherWord &) = default;
    KelOtherByteOtherWord &operator=(const KelOtherByteOtherWord &) = default;
    ~KelOtherByteOtherWord() override;

    unsigned long card() const override;
    UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const override;
    UtCondition getUtString(UtString &value, unsigned long pos = 0, bool normalize = true) const override;
    UtCondition getUtStringArray(UtString &value, bool normalize = true) const override;
    UtCondition getUint8Array(unsigned char *&data) const override;
    UtCondition getUint16Array(unsigned short *&data) const override;
    UtCondition getUint8Array(unsigned char *&data) override;
    UtCondition getUint16Array(unsigned short *&data) override;
    UtCondition putUint8Array(const unsigned char *data, unsigned long count) override;
    UtCondition putUint16Array(const unsigned short *data, unsigned long count) override;
    UtCondition getUint8(unsigned char &value, unsigned long pos = 0) const;
    UtCondition getUint16(unsigned short &value, unsigned long pos = 0) const override;
    KelObject *clone() const override;

protected:
    bool acceptsBytesOf(KelEVR vr) const override;
    bool handsOutWords() const override { return true; }
    /// Whether the pointer getters may hand out the value: EC_Normal, or why not.
    virtual UtCondition arrayAccess() const { return EC_Normal; }

private:
    /// The pointer getters: a view of the value, or (own) the value made the element's alone.
    UtCondition viewBytes(unsigned char *&data) const;
    UtCondition ownBytes(unsigned char *&data);
};

/// A value of unknown VR: bytes as read.
class KELDATA_EXPORT KelUnknown : public KelOtherByteOtherWord {
public:
    explicit KelUnknown(const KelTag &tag, unsigned long len = 0)
        : KelOtherByteOtherWord(KelTag(tag.getKey(), KelVR(EVR_UN)), len)
    {
    }
    KelObject *clone() const override;
};

#endif
