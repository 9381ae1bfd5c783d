// UtFilename: a file name as handed to every loadFile and saveFile.
#ifndef UTCORE_UTFNAME_H
#define UTCORE_UTFNAME_H

#include "utcore/utdefine.h"
#include "utcore/utstring.h"

class UTCORE_EXPORT UtFilename {
public:
    UtFilename() = default;
    UtFilename(const char *name) : theName(name ? name : "") {}
    UtFilename(const UtString &name) : theName(name) {}
    UtFilename(const std::string &name) : theName(name) {}

    const char *getCharPointer() const { return theName.c_str(); }
    const UtString &getString() const { return theName; }
    bool isEmpty() const { return theName.empty(); }

    /// The last path component (after the final '/' or '\\').
    UtString getBaseName() const;
    /// Everything before the last path component, without the separator ("" when none).
    UtString getDirName() const;

private:
    UtString theName;
};

#endif
