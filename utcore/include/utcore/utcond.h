// Result conditions: every fallible operation returns a UtCondition by value.
#ifndef UTCORE_UTCOND_H
#define UTCORE_UTCOND_H

#include <memory>
#include <ostream>

#include "utcore/utdefine.h"
#include "utcore/utstring.h"

/// Severity of a condition.
enum UtStatus : unsigned short {
    UT_STATUS_Normal = 0,
    UT_STATUS_Warning = 1,
    UT_STATUS_Error = 2,
    UT_STATUS_Fatal = 3
};

/// Module numbers of the korvid libraries in the condition scheme.
enum : unsigned short {
    UT_MODULE_utcore = 0,
    UT_MODULE_keldata = 1,
    UT_MODULE_kelpix = 2,
    UT_MODULE_plexra = 21
};

/// A constant condition: module, code, status and text. Constant data, no initialisation needed.
class UtConditionConst {
public:
    constexpr UtConditionConst(unsigned short module, unsigned short code, UtStatus status,
                               const char *text)
        : theModule(module), theCode(code), theStatus(status), theText(text)
    {
    }

    constexpr unsigned short module() const { return theModule; }
    constexpr unsigned short code() const { return theCode; }
    constexpr UtStatus status() const { return theStatus; }
    constexpr const char *text() const { return theText; }
    constexpr bool good() const { return theStatus == UT_STATUS_Normal; }
    constexpr bool bad() const { return theStatus != UT_STATUS_Normal; }

    /// Two constants are the same condition when module and code agree.
    constexpr bool operator==(const UtConditionConst &o) const
    {
        return theModule == o.theModule && theCode == o.theCode;
    }
    constexpr bool operator!=(const UtConditionConst &o) const { return !(*this == o); }

private:
    unsigned short theModule;
    unsigned short theCode;
    UtStatus theStatus;
    const char *theText;
};

/// The result of a fallible operation. Usually refers to a constant; a condition made with
/// makeUtCondition owns its text.
class UTCORE_EXPORT UtCondition {
public:
    UtCondition(const UtConditionConst &c) : theCondition(&c) {}
    UtCondition(const UtCondition &) = default;
    UtCondition(UtCondition &&) noexcept = default;
    UtCondition &operator=(const UtCondition &) = default;
    UtCondition &operator=(UtCondition &&) noexcept = default;
    ~UtCondition() = default;

    const UtConditionConst &condition() const { return *theCondition; }
    unsigned short module() const { return theCondition->module(); }
    unsigned short code() const { return theCondition->code(); }
    UtStatus status() const { return theCondition->status(); }
    const char *text() const { return theCondition->text(); }
    bool good() const { return theCondition->good(); }
    bool bad() const { return theCondition->bad(); }

    bool operator==(const UtCondition &o) const { return *theCondition == *o.theCondition; }
    bool operator!=(const UtCondition &o) const { return !(*this == o); }

    /// A condition with a text of its own (e.g. with details of a file error).
    friend UTCORE_EXPORT UtCondition makeUtCondition(unsigned short module, unsigned short code,
                                                     UtStatus status, const UtString &text);

private:
    struct Owned;
    const UtConditionConst *theCondition;
    std::shared_ptr<const Owned> theOwned;
};

UTCORE_EXPORT UtCondition makeUtCondition(unsigned short module, unsigned short code,
                                          UtStatus status, const UtString &text);

UTCORE_EXPORT std::ostream &operator<<(std::ostream &os, const UtCondition &c);

extern UTCORE_EXPORT const UtConditionConst EC_Normal;
extern UTCORE_EXPORT const UtConditionConst EC_IllegalParameter;
extern UTCORE_EXPORT const UtConditionConst EC_MemoryExhausted;
extern UTCORE_EXPORT const UtConditionConst EC_NotYetImplemented;
extern UTCORE_EXPORT const UtConditionConst EC_InvalidFilename;
extern UTCORE_EXPORT const UtConditionConst EC_CouldNotOpenFile;
extern UTCORE_EXPORT const UtConditionConst EC_CouldNotReadFile;
extern UTCORE_EXPORT const UtConditionConst EC_CouldNotWriteFile;

#endif
