/*
 * Checks UC values under charset and their number against vm.
 */
#include "keldata/keluc.h"

#include "kelvrchk.h"

UtCondition KelUnlimitedCharacters::checkStringValue(const UtString &value, const UtString &vm, const UtString &charset)
{
    return kelCheckText(EVR_UC, value.data(), value.size(), &vm, &charset, false);
}
