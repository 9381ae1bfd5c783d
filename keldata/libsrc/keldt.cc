/*
 * Passes DT text and its expected multiplicity to the shared text checker.
 */
#include "keldata/keldt.h"

#include "kelvrchk.h"

UtCondition KelDateTime::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_DT, value.data(), value.size(), &vm, nullptr, false);
}
