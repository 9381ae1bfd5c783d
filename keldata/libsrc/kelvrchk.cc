#include "kelvrchk.h"

#include <cstdint>
#include <charconv>
#include <cstring>
#include <system_error>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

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

// ---------------------------------------------------------------- decimal numbers

// A decimal number as written: [+-] digits [. digits] [(e|E) [+-] digits], with at least one
// digit before the exponent. Reading it is the one pass over its characters that both the
// check of a DS value and its conversion make.
struct Decimal {
    std::uint64_t mantissa; // the digits as an integer; exact while digits <= 19
    std::size_t digits;     // digits of the mantissa, leading zeros included
    long exponent;          // the power of ten that scales the mantissa (valid while digits <= 19)
    bool negative;
};

inline bool digitAt(const char *p, unsigned &d)
{
    d = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    return d < 10;
}

// Reads a decimal number at p; false when the text there does not start with one. On success
// p points behind it.
inline bool readDecimal(const char *&p, const char *end, Decimal &number)
{
    const char *q = p;
    number.negative = q < end && *q == '-';
    if (q < end && (*q == '+' || *q == '-'))
        ++q;
    std::uint64_t m = 0;
    unsigned d = 0;
    const char *first = q;
    while (q < end && digitAt(q, d)) {
        m = m * 10 + d;
        ++q;
    }
    std::size_t digits = static_cast<std::size_t>(q - first), fraction = 0;
    if (q < end && *q == '.') {
        const char *f = ++q;
        while (q < end && digitAt(q, d)) {
            m = m * 10 + d;
            ++q;
        }
        fraction = static_cast<std::size_t>(q - f);
        digits += fraction;
    }
    if (digits == 0)
        return false;
    long exponent = 0;
    if (q < end && (*q | 0x20) == 'e') {
        ++q;
        const bool negative = q < end && *q == '-';
        if (q < end && (*q == '+' || *q == '-'))
            ++q;
        const char *x = q;
        while (q < end && digitAt(q, d)) {
            if (exponent < 100000) // far beyond any double; keeps the sum below from overflowing
                exponent = exponent * 10 + static_cast<long>(d);
            ++q;
        }
        if (q == x)
            return false;
        if (negative)
            exponent = -exponent;
    }
    number.mantissa = m;
    number.digits = digits;
    number.exponent = digits <= 19 ? exponent - static_cast<long>(fraction) : 0;
    p = q;
    return true;
}

// Whether the magnitude of the number [b, e) (read by readDecimal, not zero) is at least one.
bool atLeastOne(const char *b, const char *e)
{
    long long position = 0; // of the first non-zero digit, counted from the decimal point
    bool seen = false, point = false;
    const char *p = b;
    for (; p < e && (*p | 0x20) != 'e'; ++p) {
        if (*p == '.') {
            point = true;
        } else if (*p >= '0' && *p <= '9') {
            seen = seen || *p != '0';
            if (seen && !point)
                ++position;
            else if (!seen && point)
                --position;
        }
    }
    long long exponent = 0;
    if (p < e) {
        ++p;
        const bool negative = *p == '-';
        for (p += *p == '+' || *p == '-'; p < e; ++p)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*p - '0');
        exponent = negative ? -exponent : exponent;
    }
    return position + exponent > 0;
}

// The powers of ten that are exact doubles. With a mantissa up to 2^53, also exact, one
// multiplication or division by one of them gives the correctly rounded result.
const double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The double nearest to the number [b, e) that readDecimal read as number, as strtod gives it:
// too small a magnitude gives zero; too large fails.
inline bool toDouble(const Decimal &number, const char *b, const char *e, double &v)
{
    double d = 0;
    if (number.digits <= 19 && number.mantissa <= (std::uint64_t(1) << 53) && number.exponent >= -22 &&
        number.exponent <= 22) {
        d = static_cast<double>(number.mantissa);
        d = number.exponent < 0 ? d / powersOfTen[-number.exponent] : d * powersOfTen[number.exponent];
    } else {
        const char *p = b < e && (*b == '+' || *b == '-') ? b + 1 : b;
        const std::from_chars_result r = std::from_chars(p, e, d);
        if (r.ptr != e)
            return false;
        if (r.ec == std::errc::result_out_of_range) {
            if (atLeastOne(p, e))
                return false; // overflow
            d = 0;            // underflow
        } else if (r.ec != std::errc()) {
            return false;
        }
    }
    v = number.negative ? -d : d;
    return true;
}

// ---------------------------------------------------------------- decimal strings in blocks

#if defined(__SSE2__) && defined(__x86_64__)
#define KEL_DECIMAL_BLOCKS 1

// The kinds of the 64 bytes of a block, one bit a byte (bit i for byte i).
struct BlockKinds {
    std::uint64_t digit, point, sign, separator;
};

inline std::uint64_t bits16(__m128i m, int at)
{
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))) << at;
}

inline void classify(const char *block, BlockKinds &k)
{
    k = BlockKinds{0, 0, 0, 0};
    for (int at = 0; at < 64; at += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + at));
        // Signed comparisons: bytes from 0x80 up are negative, hence no digits.
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8('0' - 1)),
                                            _mm_cmplt_epi8(b, _mm_set1_epi8('9' + 1)));
        const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(b, _mm_set1_epi8('+')),
                                          _mm_cmpeq_epi8(b, _mm_set1_epi8('-')));
        k.digit |= bits16(digit, at);
        k.point |= bits16(_mm_cmpeq_epi8(b, _mm_set1_epi8('.')), at);
        k.sign |= bits16(sign, at);
        k.separator |= bits16(_mm_cmpeq_epi8(b, _mm_set1_epi8('\\')), at);
    }
}

// a + b + carry, with the carry out.
inline std::uint64_t addWithCarry(std::uint64_t a, std::uint64_t b, std::uint64_t &carry)
{
    const std::uint64_t s = a + b;
    const std::uint64_t t = s + carry;
    carry = (s < a) | (t < s);
    return t;
}

// What the blocks so far leave to the next one.
struct BlockCarry {
    std::uint64_t afterSeparator = 1; // the last byte was a separator (or there is none yet)
    std::uint64_t afterPoint = 0;     // the last byte was a point
    std::uint64_t pointRun = 0;       // the run from a point to the byte after it goes on
    std::uint64_t startRun = 0;       // the run from a value's start to its first digit goes on
    unsigned run = 0;                 // bytes since the last separator
};

// Whether the block's values so far are plain numbers: a sign only at the start of a value, at
// most one point and at least one digit in each, at most 16 bytes, nothing else but separators.
// valid holds the bits of the block's bytes that belong to the text; those after them are
// separators. The run checks find, for each point or value start, the first byte at or after it
// that stops a run of other kinds (adding one at the start carries through the run).
inline bool plainBlock(const BlockKinds &k, std::uint64_t valid, std::uint64_t checked, BlockCarry &c)
{
    if (valid & ~(k.digit | k.point | k.sign | k.separator))
        return false;
    const std::uint64_t starts = (k.separator << 1) | c.afterSeparator;
    std::uint64_t bad = k.sign & ~starts;
    // From each point through digits and signs: what stops the run must not be a point.
    const std::uint64_t numeral = ~(k.point | k.separator);
    bad |= addWithCarry((k.point << 1) | c.afterPoint, numeral, c.pointRun) & ~numeral & k.point;
    // From each value start through signs and points: what stops the run must be a digit.
    const std::uint64_t marks = k.sign | k.point;
    bad |= addWithCarry(starts, marks, c.startRun) & ~marks & k.separator & checked;
    // No run of 17 bytes without a separator.
    const std::uint64_t inValue = ~k.separator;
    std::uint64_t r = inValue & (inValue >> 1);
    r &= r >> 2;
    r &= r >> 4;
    r &= r >> 8;
    bad |= r & (inValue >> 16);
    // A block without separators holds a run of 64 bytes, more than a value may take.
    const unsigned lead = k.separator ? static_cast<unsigned>(__builtin_ctzll(k.separator)) : 64;
    if (bad || c.run + lead > 16)
        return false;
    c.run = static_cast<unsigned>(__builtin_clzll(k.separator));
    c.afterSeparator = k.separator >> 63;
    c.afterPoint = k.point >> 63;
    return true;
}

// Calls each(b, e) for every value [b, e) of the DS text [text, text + n) and returns true when
// every value is a plain number (see plainBlock); false as soon as one is not, the values after
// it unvisited. The text is read in 64-byte blocks whose bytes are told apart at once.
template <class Each>
bool forPlainDecimals(const char *text, std::size_t n, Each each)
{
    BlockCarry carry;
    BlockKinds k;
    const char *value = text;
    auto visit = [&](std::uint64_t ends, const char *block) {
        for (; ends; ends &= ends - 1) {
            const char *e = block + __builtin_ctzll(ends);
            each(value, e);
            value = e + 1;
        }
    };
    std::size_t at = 0;
    for (; n - at >= 64; at += 64) {
        classify(text + at, k);
        if (!plainBlock(k, ~std::uint64_t(0), ~std::uint64_t(0), carry))
            return false;
        visit(k.separator, text + at);
    }
    // The rest, in a block filled with separators; the first of them ends the last value.
    char last[64];
    std::memset(last, '\\', sizeof last);
    const std::size_t rest = n - at;
    if (rest)
        std::memcpy(last, text + at, rest);
    classify(last, k);
    const std::uint64_t valid = (std::uint64_t(1) << rest) - 1;
    if (!plainBlock(k, valid, valid | (valid + 1), carry))
        return false;
    visit(k.separator & (valid | (valid + 1)), text + at);
    return true;
}

// The number that eight digit bytes (0 to 9, the first digit in the lowest byte) write:
// combined in pairs, fours, then all eight, by multiplications that keep the groups apart.
inline std::uint64_t eightDigits(std::uint64_t v)
{
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32))) +
         (((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32)))) >> 32;
    return v & 0xFFFFFFFFu;
}

// The number of a plain value [b, e) (see plainBlock) of the text that ends at end.
inline double plainNumber(const char *b, const char *e, const char *end)
{
    const bool negative = *b == '-';
    const char *digits = b + (*b == '-' || *b == '+');
    const unsigned length = static_cast<unsigned>(e - digits);
    // 16 bytes from the first digit on; a copy near the end of the text.
    char copy[16];
    const char *from = digits;
    if (end - digits < 16) {
        std::memset(copy, 0, sizeof copy);
        std::memcpy(copy, digits, static_cast<std::size_t>(end - digits));
        from = copy;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
    const unsigned points = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('.')))) &
                            ((1u << length) - 1);
    // Digits become the bytes 0 to 9, the first digit in the lowest byte; the point is removed.
    constexpr std::uint64_t zeros = 0x3030303030303030u;
    std::uint64_t low = static_cast<std::uint64_t>(_mm_cvtsi128_si64(bytes)) ^ zeros;
    std::uint64_t high = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(bytes, 8))) ^ zeros;
    unsigned count = length, fraction = 0;
    if (points) {
        const unsigned point = static_cast<unsigned>(__builtin_ctz(points));
        fraction = length - point - 1;
        count = length - 1;
        if (point < 8) {
            const std::uint64_t before = (std::uint64_t(1) << (8 * point)) - 1;
            low = (low & before) | ((low >> 8) & ~before) | (high << 56);
            high >>= 8;
        } else {
            const std::uint64_t before = (std::uint64_t(1) << (8 * (point - 8))) - 1;
            high = (high & before) | ((high >> 8) & ~before);
        }
    }
    // The digits moved to the top bytes; the bytes below them count as leading zeros.
    std::uint64_t mantissa;
    if (count <= 8)
        mantissa = eightDigits(low << (8 * (8 - count)));
    else
        mantissa = eightDigits(low) * static_cast<std::uint64_t>(powersOfTen[count - 8]) +
                   eightDigits(high << (8 * (16 - count)));
    double d = 0;
    if (mantissa <= (std::uint64_t(1) << 53)) {
        // Both exact, so one division gives the correctly rounded value.
        d = static_cast<double>(mantissa) / powersOfTen[fraction];
    } else {
        Decimal number{};
        const char *p = b;
        readDecimal(p, e, number);
        toDouble(number, b, e, d);
        return d;
    }
    return negative ? -d : d;
}
#endif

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

bool checkDecimal(const char *b, const char *e)
{
    Decimal d;
    return readDecimal(b, e, d) && b == e;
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

// Checks the values of a DS text [p, end) as checkOne would, and counts them. Decimal strings
// hold most of the values of a large object (contour points, grid offsets), so each value is
// read in one pass as a number; only a value that is not a plain valid number goes through
// checkOne, which tells what is wrong.
const UtConditionConst *checkDecimals(const char *p, const char *end, unsigned long &count)
{
#ifdef KEL_DECIMAL_BLOCKS
    // The trailing spaces of the last value carry no meaning; a text that is then not made of
    // plain numbers alone is checked value by value below.
    const char *last = end;
    while (last > p && last[-1] == ' ')
        --last;
    unsigned long plain = 0;
    if (forPlainDecimals(p, static_cast<std::size_t>(last - p), [&](const char *, const char *) { ++plain; })) {
        count = plain;
        return nullptr;
    }
#endif
    const std::size_t max = kelVRFacts[EVR_DS].maxChars;
    for (;;) {
        const char *start = p;
        while (p < end && *p == ' ')
            ++p;
        const char *b = p;
        Decimal number;
        const bool read = readDecimal(p, end, number);
        const char *t = p;
        while (p < end && *p == ' ')
            ++p;
        if (!read || (p < end && *p != '\\')) {
            const char *e = static_cast<const char *>(std::memchr(start, '\\', static_cast<std::size_t>(end - start)));
            if (!e)
                e = end;
            if (const UtConditionConst *bad = checkOne(EVR_DS, start, e, e == end, Charset(), false))
                return bad;
            p = e;
        } else if (static_cast<std::size_t>(t - b) > max) {
            return &EC_MaximumLengthViolated;
        }
        ++count;
        if (p >= end)
            return nullptr;
        ++p;
    }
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
    unsigned long count = 0;
    if (vr == EVR_DS) {
        if (const UtConditionConst *bad = checkDecimals(text, end, count))
            return *bad;
        return checkedVM ? kelCheckVM(count, *checkedVM) : UtCondition(EC_Normal);
    }
    const Charset cs = (facts.flags & KVF_Charset) ? charsetOf(charset) : Charset();
    const char *p = text;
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

bool kelParseDecimal(const char *b, const char *e, double &v)
{
    const char *p = b;
    Decimal number;
    return readDecimal(p, e, number) && p == e && toDouble(number, b, e, v);
}

bool kelReadDecimals(const char *p, const char *end, UtVector<double> &values)
{
#ifdef KEL_DECIMAL_BLOCKS
    const std::size_t before = values.size();
    if (forPlainDecimals(p, static_cast<std::size_t>(end - p),
                         [&](const char *b, const char *e) { values.push_back(plainNumber(b, e, end)); }))
        return true;
    values.resize(before); // read again value by value
#endif
    for (;;) {
        while (p < end && *p == ' ')
            ++p;
        const char *b = p;
        Decimal number;
        double v = 0;
        if (!readDecimal(p, end, number) || !toDouble(number, b, p, v))
            return false;
        while (p < end && *p == ' ')
            ++p;
        if (p < end && *p != '\\')
            return false;
        values.push_back(v);
        if (p == end)
            return true;
        ++p;
    }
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
