// The behaviour every object class of plexra shares and that does not depend on its members:
// the check of a dataset's SOP Class UID and the test of a module's read gate.
//
// The object classes are generated from the schema tables (plexra/schema/, see README.md there);
// their member functions spell out the members of each module and call into LumIODSupport for
// the rest. Not meant to be called by code outside the library.
#ifndef PLEXRA_LUMIOD_H
#define PLEXRA_LUMIOD_H

#include <cstddef>
#include <new>

#include "keldata/keldata.h"
#include "plexra/lumdefine.h"
#include "plexra/lumtypes.h"
#include "utcore/utcond.h"
#include "utcore/utstring.h"

class PLEXRA_EXPORT LumIODSupport {
public:
    /// Where a message is logged from, as the compiler gives it (see LUM_SOURCE_LOCATION).
    struct SourceLocation {
        const char *file;
        int line;
        const char *function;
    };

    /// Checks the dataset's own SOP Class UID (0008,0016) against the storage SOP Class UID of an
    /// object class. An absent, empty or invalid value (VM "1", type "1") gives RT_EC_InvalidValue
    /// with the value check's warning; a valid one other than sopClassUID gives RT_EC_InvalidValue
    /// and the error "Invalid value for attribute SOPClassUID (0008,0016)", logged from the caller's
    /// location. EC_Normal when the two are equal. Changes neither the dataset nor anything else.
    static UtCondition checkSOPClass(KelItem &dataset, const char *sopClassUID, const SourceLocation &where);

    /// Whether the dataset itself (not a nested item) holds one of the gate tags; they are tested
    /// in order and the first one found ends the test.
    template <std::size_t N>
    static bool holdsAnyTag(const KelItem &dataset, const KelTagKey (&gate)[N])
    {
        for (const KelTagKey &tag : gate) {
            if (dataset.tagExists(tag, false))
                return true;
        }
        return false;
    }
};

/// The source location of the statement that uses it.
#define LUM_SOURCE_LOCATION (LumIODSupport::SourceLocation{__FILE__, __LINE__, __PRETTY_FUNCTION__})

#endif
