#include "kelvrchk.h"

#include <cstdint>
#include <charconv>
#include <cstring>
#include <system_error>

#include "kelstrval.h"
#include "kelvrfacts.h"

namespace {

inline bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

inline int hexDigit(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// ---------------------------------------------------------------- value multiplicity

// Reads a decimal number of at most 9 digits at p; false when there is none.
bool readCount(const char *&p, const char *end, unsigned long &v)
{
    const char *start = p;
    v = 0;
    while (p < end && isDigit(static_cast<unsigned char>(*p))) {
        if (p - start == 9)
            return false;
        v = v * 10 + static_cast<unsigned long>(*p - '0');
        ++p;
    }
    return p > start;
}

// ---------------------------------------------------------------- character sets

// What an extended character set changes in counting characters.
struct Charset {
    bool extended = false;  // any set beyond the default one: bytes >= 0x80 and ESC allowed
    bool utf8 = false;      // bytes 0x80-0xBF continue a character
    bool twoByte = false;   // sets whose characters above 0x7F take two bytes
};

bool contains(const UtString &s, const char *what)
{
    return s.find(what) != UtString::npos;
}

Charset charsetOf(const UtString *charset)
{
    Charset c;
    if (!charset || charset->empty())
        return c;
    c.extended = true;
    c.utf8 = contains(*charset, "ISO_IR 192");
    c.twoByte = contains(*charset, "GB18030") || contains(*charset, "GBK") ||
                contains(*charset, "2022 IR 87") || contains(*charset, "2022 IR 159") ||
                contains(*charset, "2022 IR 149") || contains(*charset, "2022 IR 58");
    return c;
}

// Number of characters in [b, e): bytes under the default set; under an extended set escape
// sequences do not count, UTF-8 continuation bytes do not count and characters of the
// two-byte sets count once per two bytes.
std::size_t countChars(const char *b, const char *e, const Charset &cs)
{
    if (!cs.extended)
        return static_cast<std::size_t>(e - b);
    std::size_t singles = 0, halves = 0;
    bool g0TwoByte = false; // a two-byte set designated to G0 (bytes 0x21-0x7E paired)
    const char *p = b;
    while (p < e) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == 0x1B) {
            const char *q = p + 1;
            while (q < e && static_cast<unsigned char>(*q) >= 0x20 && static_cast<unsigned char>(*q) <= 0x2F)
                ++q;
            if (q < e)
                ++q; // final byte
            const std::size_t n = static_cast<std::size_t>(q - p);
            if ((n == 3 && p[1] == '$' && (p[2] == 'B' || p[2] == '@')) ||
                (n == 4 && p[1] == '$' && p[2] == '(' && p[3] == 'D'))
                g0TwoByte = true;
            else if (n == 3 && p[1] == '(')
                g0TwoByte = false;
            p = q;
            continue;
        }
        if (c >= 0x80) {
            if (cs.twoByte)
                ++halves;
            else if (!cs.utf8 || (c & 0xC0) != 0x80)
                ++singles;
        } else if (g0TwoByte && c >= 0x21 && c <= 0x7E) {
            ++halves;
        } else {
            ++singles;
        }
        ++p;
    }
    return singles + (halves + 1) / 2;
}

// ---------------------------------------------------------------- per-VR facts

bool inRepertoire(KelEVR vr, unsigned char c, bool extended, bool oldFormat)
{
    return ((oldFormat ? kelVROldChars : kelVRChars)[c] >> vr & 1) || (extended && c >= 0x80);
}

// ---------------------------------------------------------------- formats

// Two digits at p no greater than max; advances p.
bool twoDigits(const char *&p, const char *e, int max, int &v)
{
    if (e - p < 2 || !isDigit(static_cast<unsigned char>(p[0])) || !isDigit(static_cast<unsigned char>(p[1])))
        return false;
    v = (p[0] - '0') * 10 + (p[1] - '0');
    if (v > max)
        return false;
    p += 2;
    return true;
}

bool fourDigits(const char *p, const char *e, int &v)
{
    if (e - p < 4)
        return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
        if (!isDigit(static_cast<unsigned char>(p[i])))
            return false;
        v = v * 10 + (p[i] - '0');
    }
    return true;
}

int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

// Month at p (01-12) and, when wanted, day (01 to the month's last) after it, separated by sep
// when sep is not 0; advances p.
bool monthDay(const char *&p, const char *e, int year, char sep, bool withDay)
{
    int month = 0, day = 0;
    if (!twoDigits(p, e, 12, month) || month == 0)
        return false;
    if (!withDay)
        return true;
    if (sep) {
        if (p == e || *p != sep)
            return false;
        ++p;
    }
    return twoDigits(p, e, 31, day) && day >= 1 && day <= daysInMonth(year, month);
}

bool checkDate(const char *b, const char *e, bool oldFormat)
{
    int year = 0;
    if (!fourDigits(b, e, year))
        return false;
    const char *p = b + 4;
    if (e - b == 8)
        return monthDay(p, e, year, 0, true) && p == e;
    if (oldFormat && e - b == 10 && *p == '.') {
        ++p;
        return monthDay(p, e, year, '.', true) && p == e;
    }
    return false;
}

// HH[MM[SS[.F{1-6}]]] at p, components joined by sep when sep is not 0. Stops before the
// first character that cannot continue the time; advances p.
bool parseTime(const char *&p, const char *e, char sep)
{
    int v = 0;
    if (!twoDigits(p, e, 23, v))
        return false;
    for (int i = 0; i < 2; ++i) {
        if (p == e)
            return true;
        if (sep) {
            if (*p != sep)
                return true;
            ++p;
        } else if (!isDigit(static_cast<unsigned char>(*p))) {
            return true;
        }
        if (!twoDigits(p, e, i == 0 ? 59 : 60, v)) // 60: a leap second
            return false;
    }
    if (p < e && *p == '.') {
        const char *f = ++p;
        while (p < e && isDigit(static_cast<unsigned char>(*p)))
            ++p;
        if (p == f || p - f > 6)
            return false;
    }
    return true;
}

bool checkTime(const char *b, const char *e, bool oldFormat)
{
    const char *p = b;
    if (parseTime(p, e, 0) && p == e)
        return true;
    p = b;
    return oldFormat && parseTime(p, e, ':') && p == e;
}

// YYYY[MM[DD[HH[MM[SS[.F{1-6}]]]]]][&ZZXX]
bool checkDateTime(const char *b, const char *e)
{
    int year = 0;
    if (!fourDigits(b, e, year))
        return false;
    const char *p = b + 4;
    if (p < e && isDigit(static_cast<unsigned char>(*p))) {
        const bool withDay = e - p >= 3 && isDigit(static_cast<unsigned char>(p[2]));
        if (!monthDay(p, e, year, 0, withDay))
            return false;
        if (withDay && p < e && isDigit(static_cast<unsigned char>(*p)) && !parseTime(p, e, 0))
            return false;
    }
    if (p < e && (*p == '+' || *p == '-')) {
        const bool east = *p == '+';
        ++p;
        int hours = 0, minutes = 0;
        if (!twoDigits(p, e, 14, hours) || !twoDigits(p, e, 59, minutes))
            return false;
        const int offset = hours * 100 + minutes;
        if (offset > (east ? 1400 : 1200))
            return false;
    }
    return p == e;
}

bool checkDecimal(const char *p, const char *e)
{
    if (p < e && (*p == '+' || *p == '-'))
        ++p;
    std::size_t digits = 0;
    while (p < e && isDigit(static_cast<unsigned char>(*p)))
        ++p, ++digits;
    if (p < e && *p == '.') {
        ++p;
        while (p < e && isDigit(static_cast<unsigned char>(*p)))
            ++p, ++digits;
    }
    if (digits == 0)
        return false;
    if (p < e && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < e && (*p == '+' || *p == '-'))
            ++p;
        const char *x = p;
        while (p < e && isDigit(static_cast<unsigned char>(*p)))
            ++p;
        if (p == x)
            return false;
    }
    return p == e;
}

bool checkInteger(const char *p, const char *e)
{
    const bool negative = p < e && *p == '-';
    if (p < e && (*p == '+' || *p == '-'))
        ++p;
    if (p == e)
        return false;
    unsigned long long v = 0;
    for (; p < e; ++p) {
        if (!isDigit(static_cast<unsigned char>(*p)))
            return false;
        v = v * 10 + static_cast<unsigned>(*p - '0');
        if (v > 2147483648ull)
            return false;
    }
    return negative || v <= 2147483647ull;
}

bool checkAge(const char *b, const char *e)
{
    if (e - b != 4)
        return false;
    for (int i = 0; i < 3; ++i)
        if (!isDigit(static_cast<unsigned char>(b[i])))
            return false;
    return b[3] == 'D' || b[3] == 'W' || b[3] == 'M' || b[3] == 'Y';
}

// Numeric components separated by dots, none empty, none with a leading zero but "0".
bool checkUid(const char *p, const char *e)
{
    for (;;) {
        const char *c = p;
        while (p < e && *p != '.')
            ++p;
        if (p == c || (p - c > 1 && *c == '0'))
            return false;
        if (p == e)
            return true;
        ++p;
    }
}

bool checkUri(const char *p, const char *e)
{
    for (; p < e; ++p)
        if (*p == '%') {
            if (e - p < 3 || hexDigit(static_cast<unsigned char>(p[1])) < 0 ||
                hexDigit(static_cast<unsigned char>(p[2])) < 0)
                return false;
            p += 2;
        }
    return true;
}

bool checkPersonName(const char *b, const char *e)
{
    int groups = 1, components = 1;
    for (const char *p = b; p < e; ++p) {
        if (*p == '=') {
            if (++groups > 3)
                return false;
            components = 1;
        } else if (*p == '^' && ++components > 5) {
            return false;
        }
    }
    return true;
}

bool checkFormat(KelEVR vr, const char *b, const char *e, bool oldFormat)
{
    switch (vr) {
    case EVR_AS: return checkAge(b, e);
    case EVR_AT: {
        KelTagKey key;
        return kelParseTagText(b, e, key);
    }
    case EVR_DA: return checkDate(b, e, oldFormat);
    case EVR_DS: return checkDecimal(b, e);
    case EVR_DT: return checkDateTime(b, e);
    case EVR_IS: return checkInteger(b, e);
    case EVR_PN: return checkPersonName(b, e);
    case EVR_TM: return checkTime(b, e, oldFormat);
    case EVR_UI: return checkUid(b, e);
    case EVR_UR: return checkUri(b, e);
    default: return true;
    }
}

// The byte that pads a text: that of the VR, and a space in the text form of a binary VR (AT).
char textPad(const KelVRFacts &facts) { return (facts.flags & KVF_Text) ? facts.pad : ' '; }

// Checks one value [b, e) as stored (without the separators); null when it is valid.
const UtConditionConst *checkOne(KelEVR vr, const char *b, const char *e, bool last,
                                 const Charset &cs, bool oldFormat)
{
    const KelVRFacts &facts = kelVRFacts[vr];
    const std::size_t stored = static_cast<std::size_t>(e - b);
    // Trailing spaces carry no meaning, but in a text padded with NUL (UI) they are characters.
    if (textPad(facts) == ' ')
        while (e > b && e[-1] == ' ')
            --e;
    if (facts.flags & KVF_TrimLeading)
        while (b < e && *b == ' ')
            ++b;
    if (b == e) {
        // An AE of spaces names no entity; a last value of one space is the padding alone.
        if (vr == EVR_AE && stored > (last ? 1u : 0u))
            return &EC_ValueRepresentationViolated;
        return nullptr;
    }
    for (const char *p = b; p < e; ++p)
        if (!inRepertoire(vr, static_cast<unsigned char>(*p), cs.extended, oldFormat))
            return &EC_InvalidCharacter;
    const std::size_t max = oldFormat ? facts.oldMaxChars : facts.maxChars;
    if (vr == EVR_PN) {
        for (const char *g = b;;) {
            const char *ge = g;
            while (ge < e && *ge != '=')
                ++ge;
            if (countChars(g, ge, cs) > max)
                return &EC_MaximumLengthViolated;
            if (ge == e)
                break;
            g = ge + 1;
        }
    } else if (max && (static_cast<std::size_t>(e - b) > max && countChars(b, e, cs) > max)) {
        return &EC_MaximumLengthViolated;
    }
    if (!checkFormat(vr, b, e, oldFormat))
        return &EC_ValueRepresentationViolated;
    return nullptr;
}

} // namespace

UtCondition kelCheckVM(unsigned long count, const UtString &vm)
{
    const char *p = vm.data();
    const char *end = p + vm.size();
    unsigned long min = 0, max = 0, step = 1;
    bool unbounded = false;
    if (!readCount(p, end, min))
        return EC_IllegalParameter;
    if (p == end) {
        max = min;
    } else {
        if (*p++ != '-')
            return EC_IllegalParameter;
        unsigned long n = 0;
        const bool number = readCount(p, end, n);
        if (p < end && *p == 'n' && p + 1 == end) {
            // "A-n", or "A-Bn": at least A values, a multiple of B
            unbounded = true;
            if (number) {
                if (n == 0)
                    return EC_IllegalParameter;
                step = n;
            }
        } else if (number && p == end && n >= min) {
            max = n;
        } else {
            return EC_IllegalParameter;
        }
    }
    if (count == 0)
        return EC_Normal;
    if (count < min || (!unbounded && count > max) || count % step != 0)
        return EC_ValueMultiplicityViolated;
    return EC_Normal;
}

UtCondition kelCheckText(KelEVR vr, const char *text, std::size_t length, const UtString *vm,
                         const UtString *charset, bool oldFormat)
{
    if (vr > EVR_UV || !(kelVRFacts[vr].flags & KVF_TextForm))
        return EC_IllegalCall;
    if (!text && length)
        return EC_IllegalParameter;
    const KelVRFacts &facts = kelVRFacts[vr];
    const bool single = (facts.flags & KVF_SingleValue) != 0;
    const UtString *checkedVM = single ? nullptr : vm;
    const char pad = textPad(facts);
    const char *end = text + length;
    const char *q = text;
    while (q < end && *q == pad)
        ++q;
    if (q == end) {
        // Only padding: an empty value, but an AE of spaces is a value that is not allowed.
        if (vr == EVR_AE && length > 1)
            return EC_ValueRepresentationViolated;
        return checkedVM ? kelCheckVM(0, *checkedVM) : UtCondition(EC_Normal);
    }
    if (pad == '\0')
        while (end[-1] == '\0')
            --end;
    const Charset cs = (facts.flags & KVF_Charset) ? charsetOf(charset) : Charset();
    unsigned long count = 0;
    const char *p = text;
    if (vr == EVR_DS) {
        // Decimal strings hold most of the values of a large object (contour points, grid
        // offsets): each value is checked in one pass here, and only a value that is not a
        // plain valid number goes through the general check, which tells what is wrong.
        for (;;) {
            const char *start = p;
            while (p < end && *p == ' ')
                ++p;
            const char *b = p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            int digits = 0;
            while (p < end && isDigit(static_cast<unsigned char>(*p)))
                ++p, ++digits;
            if (p < end && *p == '.')
                for (++p; p < end && isDigit(static_cast<unsigned char>(*p)); ++p)
                    ++digits;
            if (digits && p < end && (*p == 'e' || *p == 'E')) {
                ++p;
                if (p < end && (*p == '+' || *p == '-'))
                    ++p;
                int exponent = 0;
                while (p < end && isDigit(static_cast<unsigned char>(*p)))
                    ++p, ++exponent;
                if (!exponent)
                    digits = 0;
            }
            const char *t = p;
            while (p < end && *p == ' ')
                ++p;
            if (!digits || (p < end && *p != '\\') || t - b > 16) {
                const char *e = static_cast<const char *>(std::memchr(start, '\\', static_cast<std::size_t>(end - start)));
                if (!e)
                    e = end;
                if (const UtConditionConst *bad = checkOne(vr, start, e, e == end, cs, oldFormat))
                    return *bad;
                p = e;
            }
            ++count;
            if (p >= end)
                break;
            ++p;
        }
        return checkedVM ? kelCheckVM(count, *checkedVM) : UtCondition(EC_Normal);
    }
    for (;;) {
        const char *e = single ? end : static_cast<const char *>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        if (!e)
            e = end;
        ++count;
        if (const UtConditionConst *bad = checkOne(vr, p, e, e == end, cs, oldFormat))
            return *bad;
        if (e == end)
            break;
        p = e + 1;
    }
    return checkedVM ? kelCheckVM(count, *checkedVM) : UtCondition(EC_Normal);
}

// ---------------------------------------------------------------- helpers of the classes

bool kelFindTextValue(const KelValue &value, unsigned long pos, const char *&b, const char *&e)
{
    const char *p = reinterpret_cast<const char *>(value.data());
    const char *end = p + value.length();
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (p == end)
        return false;
    for (unsigned long i = 0; i < pos; ++i) {
        p = static_cast<const char *>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        if (!p)
            return false;
        ++p;
    }
    const char *sep = static_cast<const char *>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
    e = sep ? sep : end;
    while (p < e && *p == ' ')
        ++p;
    while (e > p && e[-1] == ' ')
        --e;
    b = p;
    return true;
}

bool kelReadPlainDecimal(const char *&p, const char *end, double &v)
{
    // Both the digits as an integer below 2^53 and 10^k for k <= 15 are exact doubles, so one
    // division gives the correctly rounded value, as from_chars does.
    static const double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                     1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char *q = p;
    const bool negative = q < end && *q == '-';
    if (q < end && (*q == '-' || *q == '+'))
        ++q;
    std::uint64_t mantissa = 0;
    int digits = 0, fraction = 0;
    while (q < end && isDigit(static_cast<unsigned char>(*q))) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
        ++digits;
    }
    if (q < end && *q == '.') {
        ++q;
        while (q < end && isDigit(static_cast<unsigned char>(*q))) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*q++ - '0');
            ++digits;
            ++fraction;
        }
    }
    if (digits == 0 || digits > 15 || (q < end && (*q == 'e' || *q == 'E')))
        return false;
    const double d = static_cast<double>(mantissa) / kPowers[fraction];
    v = negative ? -d : d;
    p = q;
    return true;
}

bool kelParseDecimal(const char *b, const char *e, double &v)
{
    const bool negative = b < e && *b == '-';
    const char *p = b < e && (*b == '+' || *b == '-') ? b + 1 : b;
    // from_chars also reads "inf" and "nan", which are no decimal numbers
    if (p == e || !(isDigit(static_cast<unsigned char>(*p)) || *p == '.'))
        return false;
    double d = 0;
    const std::from_chars_result r = std::from_chars(p, e, d);
    if (r.ptr != e)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        const char *x = p;
        while (x < e && *x != 'e' && *x != 'E')
            ++x;
        if (e - x < 2 || x[1] != '-')
            return false; // overflow
        d = 0;            // underflow
    } else if (r.ec != std::errc()) {
        return false;
    }
    v = negative ? -d : d;
    return true;
}

bool kelParseInteger(const char *b, const char *e, int &v)
{
    const char *p = b < e && (*b == '+' || *b == '-') ? b + 1 : b;
    if (p == e || !isDigit(static_cast<unsigned char>(*p)))
        return false;
    int n = 0;
    const std::from_chars_result r = std::from_chars(*b == '+' ? b + 1 : b, e, n);
    if (r.ec != std::errc() || r.ptr != e)
        return false;
    v = n;
    return true;
}

UtCondition kelReplaceTextValue(KelValue &value, unsigned long pos, const char *text, std::size_t n)
{
    const char *data = reinterpret_cast<const char *>(value.data());
    std::size_t len = value.length();
    std::size_t significant = len;
    while (significant > 0 && (data[significant - 1] == ' ' || data[significant - 1] == '\0'))
        --significant;
    // The bytes kept before and after the new value, and whether a separator goes between.
    std::size_t head = 0, tail = len;
    bool separator = false;
    if (significant == 0) {
        if (pos > 0)
            return EC_IllegalParameter;
    } else {
        const char *p = data;
        const char *end = data + significant;
        unsigned long i = 0;
        for (; i < pos; ++i) {
            const char *sep = static_cast<const char *>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
            if (!sep)
                break;
            p = sep + 1;
        }
        if (i < pos) {
            if (i + 1 < pos)
                return EC_IllegalParameter;
            head = significant; // append after the last value
            separator = true;
        } else {
            head = static_cast<std::size_t>(p - data);
            const char *sep = static_cast<const char *>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
            tail = sep ? static_cast<std::size_t>(sep - data) : len;
        }
    }
    const std::size_t after = separator || significant == 0 ? 0 : len - tail;
    const std::size_t total = head + (separator ? 1 : 0) + n + after;
    if (total > KelValue::maxLength)
        return EC_InvalidLength;
    KelValue result;
    if (!result.resize(total))
        return EC_MemoryExhausted;
    unsigned char *out = result.makeUnique();
    if (!out)
        return EC_MemoryExhausted;
    if (head)
        std::memcpy(out, data, head);
    out += head;
    if (separator)
        *out++ = '\\';
    if (n)
        std::memcpy(out, text, n);
    out += n;
    if (after)
        std::memcpy(out, data + tail, after);
    value = std::move(result);
    return EC_Normal;
}

bool kelParseTagText(const char *b, const char *e, KelTagKey &key)
{
    auto hex4 = [](const char *p, unsigned short &v) {
        unsigned n = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(static_cast<unsigned char>(p[i]));
            if (d < 0)
                return false;
            n = n * 16 + static_cast<unsigned>(d);
        }
        v = static_cast<unsigned short>(n);
        return true;
    };
    unsigned short group = 0, element = 0;
    bool ok = false;
    switch (e - b) {
    case 11:
        ok = b[0] == '(' && b[5] == ',' && b[10] == ')' && hex4(b + 1, group) && hex4(b + 6, element);
        break;
    case 9:
        ok = b[4] == ',' && hex4(b, group) && hex4(b + 5, element);
        break;
    case 8:
        ok = hex4(b, group) && hex4(b + 4, element);
        break;
    default:
        break;
    }
    if (ok)
        key.set(group, element);
    return ok;
}
