/*
 * Checks person name text through kelCheckText, with multiplicity and character set.
 */
#include "keldata/kelpn.h"

#include "kelvrchk.h"

UtCondition KelPersonName::checkStringValue(const UtString &value, const UtString &vm, const UtString &charset)
{
    return kelCheckText(EVR_PN, value.data(), value.size(), &vm, &charset, false);
}
