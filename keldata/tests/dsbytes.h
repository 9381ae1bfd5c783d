// Builds encoded datasets byte by byte for the file tests (well formed or deliberately not).
#ifndef KELDATA_TESTS_DSBYTES_H
#define KELDATA_TESTS_DSBYTES_H

#include <cstdint>
#include <string>

namespace dsbytes {

constexpr std::uint32_t kUndefined = 0xFFFFFFFFu;

/// The transfer syntax UIDs the file tests name.
namespace xfer {
constexpr const char *kExplicitLE = "1.2.840.10008.1.2.1";
constexpr const char *kImplicitLE = "1.2.840.10008.1.2";
constexpr const char *kExplicitBE = "1.2.840.10008.1.2.2";
constexpr const char *kDeflated = "1.2.840.10008.1.2.1.99";
constexpr const char *kRLE = "1.2.840.10008.1.2.5";
} // namespace xfer

/// Elements in one encoding appended to a byte string.
class Writer {
public:
    explicit Writer(bool explicitVR = true, bool bigEndian = false) : theExplicit(explicitVR), theBig(bigEndian) {}

    Writer &u16(unsigned v)
    {
        const unsigned char a = static_cast<unsigned char>(v), b = static_cast<unsigned char>(v >> 8);
        theBytes += static_cast<char>(theBig ? b : a);
        theBytes += static_cast<char>(theBig ? a : b);
        return *this;
    }
    Writer &u32(std::uint32_t v) { return theBig ? u16(v >> 16).u16(v & 0xFFFF) : u16(v & 0xFFFF).u16(v >> 16); }
    Writer &raw(const std::string &bytes)
    {
        theBytes += bytes;
        return *this;
    }
    /// A header with the given length (the value, if any, follows with raw()).
    Writer &header(unsigned group, unsigned element, const char *vr, std::uint32_t length)
    {
        u16(group).u16(element);
        if (!theExplicit)
            return u32(length);
        theBytes.append(vr, 2);
        if (longLength(vr))
            return u16(0).u32(length);
        return u16(length);
    }
    /// A whole element: header with the value's length, then the value.
    Writer &elem(unsigned group, unsigned element, const char *vr, const std::string &value)
    {
        return header(group, element, vr, static_cast<std::uint32_t>(value.size())).raw(value);
    }
    Writer &seq(unsigned group, unsigned element, std::uint32_t length = kUndefined)
    {
        return header(group, element, "SQ", length);
    }
    Writer &item(std::uint32_t length = kUndefined) { return u16(0xFFFE).u16(0xE000).u32(length); }
    Writer &itemEnd() { return u16(0xFFFE).u16(0xE00D).u32(0); }
    Writer &seqEnd() { return u16(0xFFFE).u16(0xE0DD).u32(0); }

    /// Numbers in the writer's byte order, as value bytes.
    std::string us(unsigned v) const { return Writer(theExplicit, theBig).u16(v).str(); }
    std::string ul(std::uint32_t v) const { return Writer(theExplicit, theBig).u32(v).str(); }

    const std::string &str() const { return theBytes; }
    std::size_t size() const { return theBytes.size(); }

    static bool longLength(const char *vr)
    {
        static const char *const names[] = {"OB", "OD", "OF", "OL", "OV", "OW", "SQ", "SV", "UC", "UN", "UR", "UT", "UV"};
        for (const char *n : names)
            if (vr[0] == n[0] && vr[1] == n[1])
                return true;
        return false;
    }

private:
    bool theExplicit;
    bool theBig;
    std::string theBytes;
};

/// A text value padded to even length with pad.
inline std::string text(std::string s, char pad = ' ')
{
    if (s.size() & 1)
        s += pad;
    return s;
}

/// Preamble, "DICM" and an explicit VR little endian meta group naming the transfer syntax,
/// followed by the dataset bytes as given.
inline std::string part10(const std::string &xferUID, const std::string &dataset)
{
    Writer meta;
    meta.elem(0x0002, 0x0001, "OB", std::string("\0\1", 2));
    meta.elem(0x0002, 0x0002, "UI", text("1.2.840.10008.5.1.4.1.1.7", '\0'));
    meta.elem(0x0002, 0x0003, "UI", text("2.25.4242", '\0'));
    meta.elem(0x0002, 0x0010, "UI", text(xferUID, '\0'));
    Writer head;
    head.elem(0x0002, 0x0000, "UL", head.ul(static_cast<std::uint32_t>(meta.size())));
    return std::string(128, '\0') + "DICM" + head.str() + meta.str() + dataset;
}

/// A raw deflate stream of stored (uncompressed) blocks holding the bytes.
inline std::string storedDeflate(const std::string &bytes)
{
    std::string out;
    std::size_t pos = 0;
    do {
        const std::size_t n = bytes.size() - pos < 0xFFFF ? bytes.size() - pos : 0xFFFF;
        const bool last = pos + n == bytes.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(n & 0xFF);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xFF);
        out += static_cast<char>((~n >> 8) & 0xFF);
        out.append(bytes, pos, n);
        pos += n;
    } while (pos < bytes.size());
    return out;
}

} // namespace dsbytes

#endif
