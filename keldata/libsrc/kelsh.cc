/*
 * Checks short string text through kelCheckText, with EVR_SH choosing the rules.
 */
#include "keldata/kelsh.h"

#include "kelvrchk.h"

UtCondition KelShortString::checkStringValue(const UtString &value, const UtString &vm, const UtString &charset)
{
    return kelCheckText(EVR_SH, value.data(), value.size(), &vm, &charset, false);
}
