/*
 * Checks UR text, where each percent sign needs two hex digits.
 */
#include "keldata/kelur.h"

#include "kelvrchk.h"

UtCondition KelUniversalResourceIdentifierOrLocator::checkStringValue(const UtString &value)
{
    return kelCheckText(EVR_UR, value.data(), value.size(), nullptr, nullptr, false);
}
