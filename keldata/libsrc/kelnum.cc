/*
 * Turns numbers into text and backslash-separated text into numbers, independently of the locale
 * because it rests on to_chars and from_chars. Both parsers hand forEachValue a lambda that
 * converts one trimmed value and appends it to the caller's vector, and the first value that fails
 * ends the walk. Values read before the failure stay in the vector, so its contents are complete
 * only when true is returned.
 */
#include "keldata/kelnum.h"

#include <charconv>
#include <cmath>

UtString kelNumberText(double v, bool single)
{
    char buf[64];
    // The cast decides the digits: 0.1f held in a double prints as 0.1 here, but as
    // 0.10000000149011612 without it.
    std::to_chars_result r = single ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(v))
                                    : std::to_chars(buf, buf + sizeof buf, v);
    return UtString(buf, static_cast<std::size_t>(r.ptr - buf));
}

UtString kelNumberText(long long v)
{
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return UtString(buf, static_cast<std::size_t>(r.ptr - buf));
}

UtString kelNumberText(unsigned long long v)
{
    char buf[32];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v);
    return UtString(buf, static_cast<std::size_t>(r.ptr - buf));
}

namespace {
// Calls f(begin, end) for each backslash-separated value with surrounding spaces removed;
// false as soon as f does.
template <typename F>
bool forEachValue(const UtString &text, F f)
{
    // Empty text holds no values and succeeds, whereas a trailing backslash adds an empty last
    // value, which both parsers reject.
    if (text.empty())
        return true;
    const char *p = text.data();
    const char *end = p + text.size();
    for (;;) {
        const char *e = p;
        while (e < end && *e != '\\')
            ++e;
        const char *b = p, *t = e;
        while (b < t && *b == ' ')
            ++b;
        while (t > b && t[-1] == ' ')
            --t;
        if (!f(b, t))
            return false;
        if (e == end)
            return true;
        p = e + 1;
    }
}
} // namespace

bool kelParseNumbers(const UtString &text, UtVector<double> &values)
{
    values.clear();
    return forEachValue(text, [&](const char *b, const char *e) {
        // from_chars accepts no leading plus sign, so it is skipped first.
        if (b < e && *b == '+')
            ++b;
        double d = 0;
        std::from_chars_result r = std::from_chars(b, e, d);
        // Requiring r.ptr to reach e rejects trailing characters, as in 12x.
        if (r.ec != std::errc() || r.ptr != e || b == e)
            return false;
        values.push_back(d);
        return true;
    });
}

bool kelParseIntegers(const UtString &text, UtVector<long long> &values, bool isUnsigned)
{
    values.clear();
    return forEachValue(text, [&](const char *b, const char *e) {
        if (b < e && *b == '+')
            ++b;
        if (isUnsigned && b < e && *b == '-')
            return false;
        long long d = 0;
        std::from_chars_result r = std::from_chars(b, e, d);
        if (r.ec != std::errc() || r.ptr != e || b == e)
            return false;
        values.push_back(d);
        return true;
    });
}
