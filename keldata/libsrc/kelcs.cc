/*
 * Passes CS text and its expected multiplicity to the shared text checker.
 */
#include "keldata/kelcs.h"

#include "kelvrchk.h"

UtCondition KelCodeString::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_CS, value.data(), value.size(), &vm, nullptr, false);
}
