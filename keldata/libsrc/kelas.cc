/*
 * Passes AS text and its expected multiplicity to the shared text checker.
 */
#include "keldata/kelas.h"

#include "kelvrchk.h"

UtCondition KelAgeString::checkStringValue(const UtString &value, const UtString &vm)
{
    return kelCheckText(EVR_AS, value.data(), value.size(), &vm, nullptr, false);
}
