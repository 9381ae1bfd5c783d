/*
 * Checks LT text with kelCheckText, giving it no multiplicity to test.
 */
#include "keldata/kellt.h"

#include "kelvrchk.h"

UtCondition KelLongText::checkStringValue(const UtString &value, const UtString &charset)
{
    return kelCheckText(EVR_LT, value.data(), value.size(), nullptr, &charset, false);
}
