/*
 * Stores attribute tags as packed 4-byte values and converts them to and from text and tag keys.
 * Reads are bounded by card() before bytes are copied out. Writes go through makeUnique, so bytes
 * shared with another value are copied before they change.
 */
#include "keldata/kelat.h"

#include <cstring>
#include <exception>

#include "kelstrval.h"
#include "kelvrchk.h"

namespace {
const std::size_t kTagBytes = 4; // group then element, 16 bits each, machine byte order

// "(GGGG,EEEE)" into buf (11 characters).
void tagText(const unsigned char *bytes, char *buf)
{
    static const char digits[] = "0123456789ABCDEF";
    unsigned short words[2];
    // memcpy is used because reading through a word pointer would need aligned bytes.
    std::memcpy(words, bytes, sizeof words);
    buf[0] = '(';
    buf[5] = ',';
    buf[10] = ')';
    // The shifts run 12, 8, 4, 0, so the highest digit comes first: 0x7FE0 gives 7, F, E, 0. The
    // second word starts at buf[6].
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < 4; ++i)
            buf[1 + w * 5 + i] = digits[(words[w] >> (12 - 4 * i)) & 0xF];
}

void tagBytes(const KelTagKey &key, unsigned char *out)
{
    const unsigned short words[2] = {key.getGroup(), key.getElement()};
    std::memcpy(out, words, sizeof words);
}
} // namespace

unsigned long KelAttributeTag::card() const
{
    // Integer division leaves out a trailing partial tag: 10 bytes count as 2 tags.
    return static_cast<unsigned long>(theValue.length() / kTagBytes);
}

UtCondition KelAttributeTag::checkValue(const UtString &vm, bool) const
{
    // card() would round a partial tag away, so a length such as 6 is refused before the
    // multiplicity is compared.
    if (theValue.length() % kTagBytes != 0)
        return EC_ValueRepresentationViolated;
    return kelCheckVM(card(), vm);
}

UtCondition KelAttributeTag::getUtString(UtString &value, unsigned long pos, bool) const
{
    value.clear();
    if (pos >= card())
        return EC_IllegalParameter;
    char buf[11];
    tagText(theValue.data() + pos * kTagBytes, buf);
    value.assign(buf, sizeof buf);
    return EC_Normal;
}

UtCondition KelAttributeTag::getUtStringArray(UtString &value, bool) const
{
    value.clear();
    const unsigned long n = card();
    if (n == 0)
        return EC_Normal;
    try {
        // Each tag takes 11 characters plus a separator, less the one after the last: 3 tags give
        // 35. The fill puts the backslashes in place, as tagText overwrites only its own 11
        // characters.
        value.resize(n * 12 - 1, '\\');
    } catch (const std::exception &) {
        return EC_MemoryExhausted;
    }
    for (unsigned long i = 0; i < n; ++i)
        tagText(theValue.data() + i * kTagBytes, &value[i * 12]);
    return EC_Normal;
}

UtCondition KelAttributeTag::putUtStringArray(const UtString &value)
{
    const char *p = value.data();
    const char *end = p + value.size();
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (p == end) {
        theValue.clear();
        return EC_Normal;
    }
    std::size_t count = 1;
    for (const char *q = p; q < end; ++q)
        count += *q == '\\';
    // Bounding the count first keeps count * 4 within the value's limit, so a resize that fails
    // below can be reported as lack of memory.
    if (count > KelValue::maxLength / kTagBytes)
        return EC_InvalidLength;
    // Tags are parsed into a separate value, so the element keeps its old tags when a later one is
    // malformed.
    KelValue result;
    if (!result.resize(count * kTagBytes))
        return EC_MemoryExhausted;
    unsigned char *out = result.makeUnique();
    if (!out)
        return EC_MemoryExhausted;
    for (std::size_t i = 0; i < count; ++i) {
        const char *sep = static_cast<const char *>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        const char *e = sep ? sep : end;
        const char *b = p;
        while (b < e && *b == ' ')
            ++b;
        while (e > b && e[-1] == ' ')
            --e;
        KelTagKey key;
        if (!kelParseTagText(b, e, key))
            return EC_ValueRepresentationViolated;
        tagBytes(key, out + i * kTagBytes);
        // On the last tag sep is null and p stays where it is; the loop ends there because count
        // came from the same separators.
        if (sep)
            p = sep + 1;
    }
    theValue = std::move(result);
    return EC_Normal;
}

UtCondition KelAttributeTag::getTagVal(KelTagKey &value, unsigned long pos) const
{
    if (pos >= card())
        return EC_IllegalParameter;
    unsigned short words[2];
    std::memcpy(words, theValue.data() + pos * kTagBytes, sizeof words);
    value.set(words[0], words[1]);
    return EC_Normal;
}

UtCondition KelAttributeTag::putTagVal(const KelTagKey &value, unsigned long pos)
{
    const unsigned long n = card();
    // pos may equal the count, which appends a tag; a position further on would leave a gap and is
    // refused.
    if (pos > n)
        return EC_IllegalParameter;
    if (pos == n && !theValue.resize((n + 1) * kTagBytes))
        return EC_MemoryExhausted;
    // The pointer is fetched after the resize, which may have moved the value into another buffer.
    unsigned char *p = theValue.makeUnique();
    if (!p)
        return EC_MemoryExhausted;
    tagBytes(value, p + pos * kTagBytes);
    return EC_Normal;
}

UtCondition KelAttributeTag::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_AT, value.data(), value.size(), &vm, nullptr, false);
}
