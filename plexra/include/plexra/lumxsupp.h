// What the convenience classes share: loading a file into their object, and the generic search
// under their finders (ItemValueMatch, a predicate on one value of an item, and
// findSequenceItem, a walk over a sequence that stops at the first item it holds for).
#ifndef PLEXRA_LUMXSUPP_H
#define PLEXRA_LUMXSUPP_H

#include <new>

#include "keldata/kelfilefo.h"
#include "keldata/kelxfer.h"
#include "utcore/utcond.h"
#include "utcore/utfname.h"
#include "utcore/utstring.h"

/// Loads the file and reads its dataset into the object through its (virtual) read. A file that
/// cannot be loaded returns the data library's condition and leaves the object as it was; so
/// does a file format that hands out no dataset, with EC_CorruptedData. File is the file format
/// class (KelFileFormat but where a test stands in for it).
template <class File = KelFileFormat, class Object>
UtCondition loadObjectFile(Object &object, const UtFilename &fileName, E_FileReadMode readMode,
                           E_TransferSyntax readXfer)
{
    File file;
    const UtCondition result = file.loadFile(fileName, readXfer, EGL_noChange, 4096, readMode);
    if (result.bad())
        return result;
    KelDataset *dataset = file.getDataset();
    if (!dataset)
        return EC_CorruptedData;
    return object.read(*dataset);
}

/// Holds for an item when the item's getter succeeds at position 0 with the wanted value.
/// Specialised for the two kinds of value the finders compare: integers and UIDs.
template <class Item, class Value>
class ItemValueMatch;

/// The number form: the getter of an IS attribute into an int.
template <class Item>
class ItemValueMatch<Item, int> {
public:
    using Getter = UtCondition (Item::*)(int &value, unsigned long pos) const;

    ItemValueMatch(int wanted, Getter getter) : theWanted(wanted), theGetter(getter) {}

    bool operator()(const Item &item) const
    {
        int value = 0;
        return (item.*theGetter)(value, 0).good() && value == theWanted;
    }

private:
    int theWanted;
    Getter theGetter;
};

/// The UID form: the text getter; the whole text must be equal, character for character.
template <class Item>
class ItemValueMatch<Item, UtString> {
public:
    using Getter = UtCondition (Item::*)(UtString &value, long pos) const;

    ItemValueMatch(const UtString &wanted, Getter getter) : theWanted(wanted), theGetter(getter) {}

    bool operator()(const Item &item) const
    {
        UtString value;
        return (item.*theGetter)(value, 0).good() && value == theWanted;
    }

private:
    UtString theWanted;
    Getter theGetter;
};

/// The first item of the sequence, in sequence order, for which the match holds, with the
/// sequence's current position left on it. When no item matches (or there is none), the
/// sequence's placeholder item, with the current position at the end. Should memory run out
/// (copying the wanted text or a value), the search ends as if no item matched.
template <class Seq, class Value>
typename Seq::Item &findSequenceItem(Seq &sequence, const Value &wanted,
                                     typename ItemValueMatch<typename Seq::Item, Value>::Getter getter)
{
    try {
        const ItemValueMatch<typename Seq::Item, Value> match(wanted, getter);
        // At the end the current item is the placeholder, on which every getter fails, and the
        // next step reports the end: the walk stops by itself.
        UtCondition status = sequence.gotoFirstItem();
        while (status.good() && !match(sequence.getCurrentItem()))
            status = sequence.gotoNextItem();
    } catch (const std::bad_alloc &) {
        while (sequence.gotoNextItem().good()) {
        }
    }
    return sequence.getCurrentItem();
}

#endif
