/*
 * Checks LO text, passing kelCheckText both a multiplicity and a character set.
 */
#include "keldata/kello.h"

#include "kelvrchk.h"

UtCondition KelLongString::checkStringValue(const UtString &value, const UtString &vm, const UtString &charset)
{
    return kelCheckText(EVR_LO, value.data(), value.size(), &vm, &charset, false);
}
