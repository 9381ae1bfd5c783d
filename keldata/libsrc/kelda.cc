/*
 * Passes DA text to the shared text checker, with the caller's choice about old formats.
 */
#include "keldata/kelda.h"

#include "kelvrchk.h"

UtCondition KelDate::checkStringValue(const UtString &value, const UtString &vm, bool oldFormat)
{
    return kelCheckText(EVR_DA, value.data(), value.size(), &vm, nullptr, oldFormat);
}
