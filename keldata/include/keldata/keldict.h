// The data dictionary of the standard: tag, VR, VM and keyword of every attribute.
#ifndef KELDATA_KELDICT_H
#define KELDATA_KELDICT_H

#include "keldata/keldefine.h"
#include "keldata/keltagkey.h"
#include "keldata/kelvr.h"

/// One dictionary entry. Repeating-group entries (e.g. (60xx,3000)) carry masks: a tag matches
/// when (group & groupMask) == group of the entry and (element & elementMask) == element.
struct KelDictEntry {
    unsigned short group;
    unsigned short element;
    unsigned short groupMask;
    unsigned short elementMask;
    KelEVR vr;
    bool retired;
    const char *vm;      ///< e.g. "1", "1-n", "2-2n"
    const char *keyword; ///< e.g. "PatientName"; the attribute's name in messages
};

/// The data dictionary as the library reads it: a fixed table, built into the library from
/// keldata/data/dicom.dic, of the standard's attributes (tag, VR, VM, keyword, retired flag), sorted
/// by tag and searched by tag or keyword. KelTag takes its VR, VM string and name from it, so it
/// gives the VR of implicit VR elements and the attribute names in messages; a tag it does not
/// know has VR UN. Static lookups only, nothing to construct or load; safe from any number of
/// threads. The entries are the library's own, valid for the life of the program.
class KELDATA_EXPORT KelDictionary {
public:
    /// The entry of a tag, exact entries before repeating-group ones; null when unknown.
    /// Private tags, group lengths (gggg,0000) and private creators are answered generically.
    static const KelDictEntry *findEntry(const KelTagKey &key);
    /// The entry of a keyword; null when unknown.
    static const KelDictEntry *findEntry(const char *keyword);
    /// Number of entries in the table.
    static unsigned long numberOfEntries();
    /// Entry by index, in table order (for checks over the whole dictionary).
    static const KelDictEntry &entry(unsigned long index);
};

#endif
