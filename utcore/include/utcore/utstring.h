// UtString: the text type of every value, VM string, type string and module name.
#ifndef UTCORE_UTSTRING_H
#define UTCORE_UTSTRING_H

#include <string>
#include <ostream>
#include <utility>

#include "utcore/utdefine.h"

/// A std::string with the toolkit's name. It converts freely from and to std::string.
class UtString : public std::string {
public:
    using std::string::string;
    UtString() = default;
    UtString(const std::string &s) : std::string(s) {}
    UtString(std::string &&s) noexcept : std::string(std::move(s)) {}
    UtString(const UtString &) = default;
    UtString(UtString &&) noexcept = default;
    UtString &operator=(const UtString &) = default;
    UtString &operator=(UtString &&) noexcept = default;
    UtString &operator=(const std::string &s) { std::string::operator=(s); return *this; }
    UtString &operator=(const char *s) { std::string::operator=(s ? s : ""); return *this; }
};

inline std::ostream &operator<<(std::ostream &os, const UtString &s)
{
    return os.write(s.data(), static_cast<std::streamsize>(s.size()));
}

#endif
