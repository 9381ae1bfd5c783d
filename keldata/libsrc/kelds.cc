/*
 * Converts between decimal text and doubles. Reading finds the text of one value and parses it, or
 * parses all values in one pass; writing formats a number to fit 16 characters and replaces the
 * text at one position.
 */
#include "keldata/kelds.h"

#include <charconv>
#include <cmath>
#include <new>
#include <system_error>

#include "kelstrval.h"
#include "kelvrchk.h"

namespace {
// The shortest text that reads back as v when it fits a DS value (16 characters), else the
// most precise one that fits.
std::size_t formatDecimal(double v, char *buf, std::size_t size)
{
    // Without a precision, to_chars gives the shortest text that reads back the same. 0.5 returns
    // at once, but a third gives 0.3333333333333333, which has 18 characters.
    std::to_chars_result r = std::to_chars(buf, buf + size, v);
    if (r.ec == std::errc() && r.ptr - buf <= 16)
        return static_cast<std::size_t>(r.ptr - buf);
    // Each round gives up one digit until the text fits: a third fits at precision 14, as
    // 0.33333333333333 with 16 characters.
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
    // Parsing into a local leaves the caller's value untouched when the text is malformed.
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
        if (kelReadDecimals(p, end, values))
            return EC_Normal;
    } catch (const std::bad_alloc &) {
        values.clear();
        return EC_MemoryExhausted;
    }
    // Numbers read before the malformed one are dropped, so a failure leaves no partial list.
    values.clear();
    return EC_ValueRepresentationViolated;
}

UtCondition KelDecimalString::putFloat64(double value, unsigned long pos)
{
    // to_chars would write inf or nan, which are not decimal strings.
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
