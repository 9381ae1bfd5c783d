/*
 * Cuts a name at its last slash or backslash; "/x" and "x" both give an empty directory.
 */
#include "utcore/utfname.h"

UtString UtFilename::getBaseName() const
{
    const auto pos = theName.find_last_of("/\\");
    return pos == UtString::npos ? theName : UtString(theName.substr(pos + 1));
}

UtString UtFilename::getDirName() const
{
    const auto pos = theName.find_last_of("/\\");
    return pos == UtString::npos ? UtString() : UtString(theName.substr(0, pos));
}
