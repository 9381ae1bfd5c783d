/*
 * Reads and writes single integers inside the text value, leaving the splitting, parsing and
 * checking to shared helpers.
 */
#include "keldata/kelis.h"

#include <charconv>

#include "kelstrval.h"
#include "kelvrchk.h"

UtCondition KelIntegerString::getSint32(int &value, unsigned long pos) const
{
    const char *b = nullptr, *e = nullptr;
    if (!kelFindTextValue(theValue, pos, b, e))
        return EC_IllegalParameter;
    int n = 0;
    if (!kelParseInteger(b, e, n))
        return EC_ValueRepresentationViolated;
    // Reached only after a full parse, so value is unchanged on failure.
    value = n;
    return EC_Normal;
}

UtCondition KelIntegerString::putSint32(int value, unsigned long pos)
{
    // The longest int, -2147483648, takes 11 characters, so to_chars cannot run out of room.
    char buf[16];
    const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, value);
    return kelReplaceTextValue(theValue, pos, buf, static_cast<std::size_t>(r.ptr - buf));
}

UtCondition KelIntegerString::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_IS, value.data(), value.size(), &vm, nullptr, false);
}
