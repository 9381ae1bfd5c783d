/*
 * Passes AE text and its expected multiplicity to the shared text checker.
 */
#include "keldata/kelae.h"

#include "kelvrchk.h"

UtCondition KelApplicationEntity::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_AE, value.data(), value.size(), &vm, nullptr, false);
}
