/*
 * Checks TM values and their count; oldFormat also tries colon-separated times.
 */
#include "keldata/keltm.h"

#include "kelvrchk.h"

UtCondition KelTime::checkStringValue(const UtString &value, const UtString &vm, bool oldFormat)
{
    return kelCheckText(EVR_TM, value.data(), value.size(), &vm, nullptr, oldFormat);
}
