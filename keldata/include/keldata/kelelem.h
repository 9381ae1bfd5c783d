// KelElement: an attribute of a dataset or item, with typed access to its value.
#ifndef KELDATA_KELELEM_H
#define KELDATA_KELELEM_H

#include <cstdint>

#include "keldata/keldefine.h"
#include "keldata/kelobject.h"
#include "keldata/kelvalue.h"
#include "keldata/kelxfer.h"
#include "utcore/utvector.h"

/// Reserved for reading values from a file on demand; keldata holds every loaded value in
/// memory, so callers pass null.
class KelFileCache;

/// An element. The value accessors a VR does not support answer EC_IllegalCall.
/// Positions count from 0. Const member functions change nothing, so several threads may
/// call them on one element at once.
class KELDATA_EXPORT KelElement : public KelObject {
public:
    explicit KelElement(const KelTag &tag, unsigned long len = 0);
    KelElement(const KelElement &) = default;
    KelElement &operator=(const KelElement &) = default;
    ~KelElement() override;

    bool isEmpty(bool normalize = true) const override;
    UtCondition clear() override;
    UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const override;
    unsigned long card() const override;
    UtCondition copyFrom(const KelObject &rhs) override;

    /// Value length in bytes as stored (text values without their padding byte).
    std::uint32_t getLength(E_TransferSyntax xfer = EXS_LittleEndianImplicit,
                            E_EncodingType enctype = EET_UndefinedLength) const;

    virtual UtCondition getUtString(UtString &value, unsigned long pos = 0, bool normalize = true) const;
    virtual UtCondition getUtStringArray(UtString &value, bool normalize = true) const;
    virtual UtCondition putUtStringArray(const UtString &value);
    UtCondition putString(const char *text);
    UtCondition putString(const UtString &text) { return putUtStringArray(text); }

    virtual UtCondition getFloat32(float &value, unsigned long pos = 0) const;
    virtual UtCondition getFloat64(double &value, unsigned long pos = 0) const;
    virtual UtCondition getSint16(short &value, unsigned long pos = 0) const;
    virtual UtCondition getUint16(unsigned short &value, unsigned long pos = 0) const;
    virtual UtCondition getSint32(int &value, unsigned long pos = 0) const;
    virtual UtCondition getUint32(unsigned int &value, unsigned long pos = 0) const;
    virtual UtCondition getFloat64Vector(UtVector<double> &values) const;
    virtual UtCondition getTagVal(KelTagKey &value, unsigned long pos = 0) const;

    virtual UtCondition putFloat32(float value, unsigned long pos = 0);
    virtual UtCondition putFloat64(double value, unsigned long pos = 0);
    virtual UtCondition putSint16(short value, unsigned long pos = 0);
    virtual UtCondition putUint16(unsigned short value, unsigned long pos = 0);
    virtual UtCondition putSint32(int value, unsigned long pos = 0);
    virtual UtCondition putUint32(unsigned int value, unsigned long pos = 0);
    virtual UtCondition putTagVal(const KelTagKey &value, unsigned long pos = 0);

    /// A pointer to the element's bytes or words; null with EC_Normal for an empty value. It
    /// stays valid until the element is changed, cleared or destroyed.
    /// Const: a view, nothing copied. The bytes must not be written through it: they may be
    /// shared with copies of the value or lie in the read-only mapping of a loaded file.
    virtual UtCondition getUint8Array(unsigned char *&data) const;
    virtual UtCondition getUint16Array(unsigned short *&data) const;
    /// Non-const: the value is made the element's alone first (copied only when it is
    /// shared or mapped), so the bytes may be written. Being non-const, these are chosen
    /// through a non-const pointer or reference: threads sharing an element read it through
    /// const ones.
    virtual UtCondition getUint8Array(unsigned char *&data);
    virtual UtCondition getUint16Array(unsigned short *&data);
    virtual UtCondition putUint8Array(const unsigned char *data, unsigned long count);
    virtual UtCondition putUint16Array(const unsigned short *data, unsigned long count);

    /// Copies byteCount bytes of the value from byteOffset into buffer, in the given byte
    /// order (swapped by the VR's value width). The cache is not used.
    virtual UtCondition getPartialValue(void *buffer, std::uint32_t byteOffset, std::uint32_t byteCount,
                                        KelFileCache *cache = nullptr,
                                        E_ByteOrder byteOrder = gLocalByteOrder) const;

    /// The stored bytes (for encoders and conversions).
    const KelValue &getValue() const { return theValue; }
    /// Replaces the stored bytes, shared, not copied, unless they are misaligned for the
    /// element's word pointers (then copied). EC_MemoryExhausted leaves the value unchanged.
    UtCondition setValue(KelValue value);

protected:
    /// Whether copyFrom may take the bytes of an element of that VR.
    virtual bool acceptsBytesOf(KelEVR vr) const;
    /// Whether the element hands out its value as 16-bit words, which must then lie at an
    /// even address.
    virtual bool handsOutWords() const { return false; }

    KelValue theValue;
};

/// Whether count values suit the VM string ("1", "1-3", "2-2n", "3-n" ...): EC_Normal,
/// EC_ValueMultiplicityViolated, or EC_IllegalParameter for a malformed VM string.
KELDATA_EXPORT UtCondition kelCheckVM(unsigned long count, const UtString &vm);

/// A new empty element of the class of its tag's VR (a KelSequenceOfItems for SQ, KelPixelData
/// for (7FE0,0010)); null when memory is exhausted or for EVR_item.
KELDATA_EXPORT KelElement *kelNewElement(const KelTag &tag);

#endif
