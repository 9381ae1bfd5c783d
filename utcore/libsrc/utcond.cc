/*
 * Builds conditions whose text is made at run time, and defines the shared constants. A made
 * condition points at a constant inside a heap block that its copies share, so the text lives
 * until the last copy goes.
 */
#include "utcore/utcond.h"

#include <new>

struct UtCondition::Owned {
    UtString text;
    UtConditionConst cond;
    Owned(unsigned short module, unsigned short code, UtStatus status, const UtString &t)
        : text(t), cond(module, code, status, nullptr)
    {
        // The text pointer must come from the member, not from t, which may die first. Copying an
        // Owned would leave the copy's cond pointing into the original's text.
        cond = UtConditionConst(module, code, status, text.c_str());
    }
};

UtCondition makeUtCondition(unsigned short module, unsigned short code, UtStatus status,
                            const UtString &text)
{
    // Stays the result if the nothrow new yields null.
    UtCondition result(EC_MemoryExhausted);
    std::shared_ptr<UtCondition::Owned> owned(
        new (std::nothrow) UtCondition::Owned(module, code, status, text),
        std::default_delete<UtCondition::Owned>(), std::allocator<UtCondition::Owned>());
    if (owned) {
        result.theCondition = &owned->cond;
        result.theOwned = owned;
    }
    return result;
}

std::ostream &operator<<(std::ostream &os, const UtCondition &c)
{
    return os << (c.text() ? c.text() : "");
}

// Equality ignores the text, so each code here must stay unique within the module.
const UtConditionConst EC_Normal(UT_MODULE_utcore, 0, UT_STATUS_Normal, "Normal");
const UtConditionConst EC_IllegalParameter(UT_MODULE_utcore, 1, UT_STATUS_Error, "Illegal parameter");
const UtConditionConst EC_MemoryExhausted(UT_MODULE_utcore, 2, UT_STATUS_Error, "Virtual Memory exhausted");
const UtConditionConst EC_NotYetImplemented(UT_MODULE_utcore, 3, UT_STATUS_Error, "Not yet implemented");
const UtConditionConst EC_InvalidFilename(UT_MODULE_utcore, 4, UT_STATUS_Error, "Invalid filename");
const UtConditionConst EC_CouldNotOpenFile(UT_MODULE_utcore, 5, UT_STATUS_Error, "Could not open file");
const UtConditionConst EC_CouldNotReadFile(UT_MODULE_utcore, 6, UT_STATUS_Error, "Could not read file");
const UtConditionConst EC_CouldNotWriteFile(UT_MODULE_utcore, 7, UT_STATUS_Error, "Could not write file");
