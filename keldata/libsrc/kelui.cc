/*
 * Checks UI values as dotted numbers without empty components, and their count.
 */
#include "keldata/kelui.h"

#include "kelvrchk.h"

UtCondition KelUniqueIdentifier::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_UI, value.data(), value.size(), &vm, nullptr, false);
}
