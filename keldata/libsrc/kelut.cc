/*
 * Checks UT text under charset, without testing a number of values.
 */
#include "keldata/kelut.h"

#include "kelvrchk.h"

UtCondition KelUnlimitedText::checkStringValue(const UtString &value, const UtString &charset)
{
    return kelCheckText(EVR_UT, value.data(), value.size(), nullptr, &charset, false);
}
