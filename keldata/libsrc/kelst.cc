/*
 * Checks ST text through kelCheckText, with no multiplicity to test against.
 */
#include "keldata/kelst.h"

#include "kelvrchk.h"

UtCondition KelShortText::checkStringValue(const UtString &value, const UtString &charset)
{
    return kelCheckText(EVR_ST, value.data(), value.size(), nullptr, &charset, false);
}
