// KelNumberElement: the base of the binary number VRs (FD FL SS US SL UL SV UV, OD OF OL OV).
#ifndef KELDATA_KELNUM_H
#define KELDATA_KELNUM_H

#include <cstring>
#include <type_traits>

#include "keldata/kelelem.h"

/// Binary numbers of type T, stored in the machine's byte order. A put at a position beyond
/// the last value extends the value with zeros.
template <typename T, KelEVR VR>
class KelNumberElement : public KelElement {
public:
    explicit KelNumberElement(const KelTag &tag, unsigned long len = 0)
        : KelElement(KelTag(tag.getKey(), KelVR(VR)), len)
    {
    }

    unsigned long card() const override
    {
        return static_cast<unsigned long>(theValue.length() / sizeof(T));
    }

    /// The value length must hold whole numbers; their count must suit the VM string.
    UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const override
    {
        (void)oldFormat;
        if (theValue.length() % sizeof(T))
            return EC_ValueRepresentationViolated;
        // OD, OF, OL and OV hold all their numbers as one value.
        constexpr bool oneValue = VR == EVR_OD || VR == EVR_OF || VR == EVR_OL || VR == EVR_OV;
        return kelCheckVM(oneValue ? (theValue.empty() ? 0 : 1) : card(), vm);
    }

    UtCondition getUtString(UtString &value, unsigned long pos = 0, bool normalize = true) const override
    {
        (void)normalize;
        T v{};
        if (!number(v, pos))
            return EC_IllegalParameter;
        value = numberText(v);
        return EC_Normal;
    }

    UtCondition getUtStringArray(UtString &value, bool normalize = true) const override
    {
        (void)normalize;
        UtString all;
        for (unsigned long i = 0, n = card(); i < n; ++i) {
            T v{};
            number(v, i);
            if (i)
                all += '\\';
            all += numberText(v);
        }
        value = all;
        return EC_Normal;
    }

    /// Parses backslash-separated numbers.
    UtCondition putUtStringArray(const UtString &value) override;

protected:
    /// US, SS and OW hold the same 16-bit words: an element of one takes the value of another,
    /// so an attribute that may be US or SS (or US or OW) keeps its value whichever a file uses.
    bool acceptsBytesOf(KelEVR vr) const override
    {
        if constexpr (VR == EVR_US || VR == EVR_SS)
            return vr == EVR_US || vr == EVR_SS || vr == EVR_OW || KelElement::acceptsBytesOf(vr);
        else
            return KelElement::acceptsBytesOf(vr);
    }

    /// The value at a position; false beyond the last one.
    bool number(T &v, unsigned long pos) const
    {
        // The count from the length, not through the virtual card(): one value read per call.
        if (pos >= theValue.length() / sizeof(T))
            return false;
        std::memcpy(&v, theValue.data() + pos * sizeof(T), sizeof(T));
        return true;
    }

    UtCondition putNumber(T v, unsigned long pos)
    {
        const unsigned long n = card();
        if (pos >= KelValue::maxLength / sizeof(T))
            return EC_IllegalParameter;
        if (pos >= n && !theValue.resize((pos + 1) * sizeof(T)))
            return EC_MemoryExhausted;
        unsigned char *p = theValue.makeUnique();
        if (!p)
            return EC_MemoryExhausted;
        std::memcpy(p + pos * sizeof(T), &v, sizeof(T));
        return EC_Normal;
    }

    UtCondition getNumber(T &v, unsigned long pos) const
    {
        return number(v, pos) ? UtCondition(EC_Normal) : UtCondition(EC_IllegalParameter);
    }

private:
    static UtString numberText(T v);
};

/// Text of one binary number (shortest round-trip form for floating point).
KELDATA_EXPORT UtString kelNumberText(double v, bool single);
KELDATA_EXPORT UtString kelNumberText(long long v);
KELDATA_EXPORT UtString kelNumberText(unsigned long long v);
/// Parses backslash-separated numbers into doubles / integers; false on a malformed one.
KELDATA_EXPORT bool kelParseNumbers(const UtString &text, UtVector<double> &values);
KELDATA_EXPORT bool kelParseIntegers(const UtString &text, UtVector<long long> &values, bool isUnsigned);

template <typename T, KelEVR VR>
UtString KelNumberElement<T, VR>::numberText(T v)
{
    if constexpr (std::is_floating_point<T>::value)
        return kelNumberText(static_cast<double>(v), sizeof(T) == 4);
    else if constexpr (std::is_signed<T>::value)
        return kelNumberText(static_cast<long long>(v));
    else
        return kelNumberText(static_cast<unsigned long long>(v));
}

template <typename T, KelEVR VR>
UtCondition KelNumberElement<T, VR>::putUtStringArray(const UtString &value)
{
    UtVector<T> numbers;
    if constexpr (std::is_floating_point<T>::value) {
        UtVector<double> parsed;
        if (!kelParseNumbers(value, parsed))
            return EC_ValueRepresentationViolated;
        for (double d : parsed)
            numbers.push_back(static_cast<T>(d));
    } else {
        UtVector<long long> parsed;
        if (!kelParseIntegers(value, parsed, !std::is_signed<T>::value))
            return EC_ValueRepresentationViolated;
        for (long long d : parsed)
            numbers.push_back(static_cast<T>(d));
    }
    if (!theValue.assign(numbers.data(), numbers.size() * sizeof(T)))
        return EC_MemoryExhausted;
    return EC_Normal;
}

#endif
