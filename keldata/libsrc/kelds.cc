#include "keldata/kelds.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <system_error>

#include "kelstrval.h"
#include "kelvrchk.h"

namespace {
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The shortest text that reads back as v when it fits a DS value (16 characters), else the
// most precise one that fits.
std::size_t formatDecimal(double v, char *buf, std::size_t size)
{
    std::to_chars_result r = std::to_chars(buf, buf + size, v);
    if (r.ec == std::errc() && r.ptr - buf <= 16)
        return static_cast<std::size_t>(r.ptr - buf);
    for (int precision = 16; precision > 1; --precision) {
        r = std::to_chars(buf, buf + size, v, std::chars_format::general, precision);
        if (r.ec == std::errc() && r.ptr - buf <= 16)
            return static_cast<std::size_t>(r.ptr - buf);
    }
    r = std::to_chars(buf, buf + size, v, std::chars_format::general, 1);
    return static_cast<std::size_t>(r.ptr - buf);
}
} // namespace

UtCondition KelDecimalString::getFloat64(double &value, unsigned long pos) const
{
    const char *b = nullptr, *e = nullptr;
    if (!kelFindTextValue(theValue, pos, b, e))
        return EC_IllegalParameter;
    double d = 0;
    if (!kelParseDecimal(b, e, d))
        return EC_ValueRepresentationViolated;
    value = d;
    return EC_Normal;
}

UtCondition KelDecimalString::getFloat64Vector(UtVector<double> &values) const
{
    values.clear();
    const char *p = reinterpret_cast<const char *>(theValue.data());
    const char *end = p + theValue.length();
    while (end > p && (end[-1] == ' ' || end[-1] == '\0'))
        --end;
    if (p == end)
        return EC_Normal;
    try {
        // A contour coordinate takes some 8 bytes or more with its separator.
        values.reserve(static_cast<std::size_t>(end - p) / 8 + 1);
        // One pass: each number is read where it starts and must be followed by spaces and
        // a separator or the end.
        for (;;) {
            while (p < end && *p == ' ')
                ++p;
            const bool negative = p < end && *p == '-';
            const char *n = p < end && (*p == '+' || *p == '-') ? p + 1 : p;
            if (n == end || !(isDigit(*n) || *n == '.'))
                break;
            double d = 0;
            const char *q = p;
            if (kelReadPlainDecimal(q, end, d)) {
                while (q < end && *q == ' ')
                    ++q;
                if (q < end && *q != '\\')
                    break;
                values.push_back(d);
                if (q == end)
                    return EC_Normal;
                p = q + 1;
                continue;
            }
            const std::from_chars_result r = std::from_chars(n, end, d);
            q = r.ptr;
            if (r.ec == std::errc::result_out_of_range) {
                const char *ve = static_cast<const char *>(std::memchr(n, '\\', static_cast<std::size_t>(end - n)));
                q = ve ? ve : end;
                while (q > n && q[-1] == ' ')
                    --q;
                if (!kelParseDecimal(n, q, d)) // zero on underflow
                    break;
            } else if (r.ec != std::errc()) {
                break;
            }
            while (q < end && *q == ' ')
                ++q;
            if (q < end && *q != '\\')
                break;
            values.push_back(negative ? -d : d);
            if (q == end)
                return EC_Normal;
            p = q + 1;
        }
    } catch (const std::bad_alloc &) {
        values.clear();
        return EC_MemoryExhausted;
    }
    values.clear();
    return EC_ValueRepresentationViolated;
}

UtCondition KelDecimalString::putFloat64(double value, unsigned long pos)
{
    if (!std::isfinite(value))
        return EC_IllegalParameter;
    char buf[64];
    const std::size_t n = formatDecimal(value, buf, sizeof buf);
    return kelReplaceTextValue(theValue, pos, buf, n);
}

UtCondition KelDecimalString::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_DS, value.data(), value.size(), &vm, nullptr, false);
}
