// The behaviour every sequence class of plexra shares: navigation, adding, inserting and
// removing items, deep copies, the placeholder item, and reading and writing a sequence element.
//
// Each sequence class (generated from the schema tables) holds its own members IsPlaceholder,
// ItemList, Cursor and PlaceholderItem and names LumSequenceOps<itself> a friend; its member
// functions are one-line calls into LumSequenceOps. What does not depend on the item type lives
// in LumSequenceSupport (lumseq.cc). Not meant to be called by code outside the library.
//
// No state is shared between sequence objects, so two threads may use two sequence objects at
// once; a sequence makes its placeholder item atomically, so that its const member functions may
// also be called from several threads at once.
#ifndef PLEXRA_LUMSEQ_H
#define PLEXRA_LUMSEQ_H

#include <atomic>
#include <cstddef>
#include <new>
#include <string_view>

#include "keldata/keldata.h"
#include "plexra/lumdefine.h"
#include "plexra/lumtypes.h"
#include "utcore/utcond.h"
#include "utcore/utlist.h"
#include "utcore/utstring.h"

/// The parts of reading and writing a sequence element that do not depend on the item type.
class PLEXRA_EXPORT LumSequenceSupport {
public:
    /// Looks up the sequence element of the tag among the item's own elements and checks it
    /// against card and type (logging what is wrong). Returns the lookup's condition. The
    /// sequence is set only when its items are to be read; an element of the tag that is not a
    /// sequence element counts as absent.
    static UtCondition findForReading(KelItem &item, const KelTagKey &tag, const UtString &card,
                                      const UtString &type, const char *moduleName,
                                      KelSequenceOfItems *&sequence);

    /// One step of the walk over the items of a sequence element. True with the next dataset
    /// item set; false at the end of the walk, or with result EC_CorruptedData when a step
    /// yields no item.
    static bool nextDatasetItem(KelSequenceOfItems &sequence, KelStack &stack, bool first,
                                KelItem *&datasetItem, UtCondition &result);

    /// A new, empty sequence element of the tag; null when memory is exhausted.
    static KelSequenceOfItems *newSequenceElement(const KelTagKey &tag);

    /// Appends a new, empty dataset item to the sequence element (which then owns it).
    static UtCondition appendDatasetItem(KelSequenceOfItems &sequence, KelItem *&datasetItem);

    /// Ends the write of a sequence without items whose type is not 2: a type-1 sequence is
    /// refused (and reported absent when warnings are on), any other leaves the item as it is.
    static UtCondition finishEmptyWrite(const KelTagKey &tag, const UtString &card, const UtString &type,
                                        const char *moduleName);
    /// Ends a write: inserts the sequence element into the item when it holds content and the
    /// result is good, applies the type rules of an empty sequence, logs through the check when
    /// warnings are enabled, and deletes the element unless the item took it.
    static UtCondition finishWrite(KelSequenceOfItems *sequence, bool hasContent, UtCondition result,
                                   KelItem &item, const UtString &card, const UtString &type,
                                   const char *moduleName);
};

/// Reading and writing of single attributes for the generated items and objects. An attribute
/// whose type is neither "1" nor "2", absent on reading or empty on writing, gets no check or
/// copy: the helpers of LumTypes would leave it as it is without a message, so skipping them only
/// saves the work.
class PLEXRA_EXPORT LumItemSupport {
public:
    /// Whether the type string is that one: type strings are compared literally.
    static bool typeIs(const UtString &type, std::string_view text) { return std::string_view(type) == text; }

    /// One element row of a read, as LumTypes::getAndCheckElementFromDataset reads it, but a row
    /// whose type is neither "1" nor "2" only when the item holds its tag (otherwise it is just
    /// emptied). True when the element then holds a value whose check found nothing to report.
    static bool readElement(KelItem &item, KelElement &element, const UtString &vm, const UtString &type,
                            const char *moduleName);
    /// readElement with the item's element of the row's tag already found (null: the item holds none).
    /// Both throw std::bad_alloc when memory runs out copying the value (see readNested).
    static bool readFound(const KelElement *found, KelElement &element, const UtString &vm, const UtString &type,
                          const char *moduleName);

    /// An element row of an item layout: its tag and its place in the table.
    struct RowTag {
        KelTagKey tag;
        unsigned short row;
    };
    /// Finds the item's own element of each row in one pass over the item (both are in tag order):
    /// found[row] is that element, or null when the item holds none; the rest of found is left.
    static void findRows(const KelItem &item, const RowTag *rowsByTag, std::size_t count, const KelElement **found);

    /// One element row of a write: nothing once the result is bad (nothing more is inserted after
    /// a failure, so no copy is made); nothing for an empty element whose type is neither "1" nor
    /// "2"; otherwise a copy of the element (of its own class) handed on as to
    /// LumTypes::addElementToDataset, which inserts or drops it. verified: the value is unchanged
    /// since readElement found it clean with this VM and type, so a good insertion needs no check
    /// for the log (the check would find nothing again).
    static void writeElement(UtCondition &result, KelItem &item, const KelElement &element, const UtString &vm,
                             const UtString &type, const char *moduleName, bool verified = false);

    /// A nested sequence's read within the read of a module or an item: what its checks find is
    /// logged, not returned, but memory running out ends the whole read. It is thrown on as
    /// std::bad_alloc (as readElement and readFound throw it when a value cannot be copied) to the
    /// read of the object or item, whose guardMemory returns EC_MemoryExhausted.
    static void readNested(const UtCondition &result)
    {
        if (result == EC_MemoryExhausted)
            throw std::bad_alloc();
    }

    /// Runs a read or write of an object, item or sequence: memory running out below it, thrown as
    /// std::bad_alloc, is EC_MemoryExhausted, so that no exception leaves the library.
    template <class Operation>
    static UtCondition guardMemory(Operation operation)
    {
        try {
            return operation();
        } catch (const std::bad_alloc &) {
            return EC_MemoryExhausted;
        }
    }
};

/// The shared operations of the sequence class Seq, whose nested class is Seq::Item.
template <class Seq>
class LumSequenceOps {
public:
    using Item = typename Seq::Item;
    using List = UtList<Item *>;

    /// Appends copies of the source's items; stops silently at the first that cannot be made.
    /// The cursor then stands on the first item.
    static void copyItems(Seq &target, const Seq &source)
    {
        for (const Item *item : source.ItemList) {
            Item *copy = new (std::nothrow) Item(*item);
            if (!copy || !append(target.ItemList, copy)) {
                delete copy;
                break;
            }
        }
        target.Cursor = target.ItemList.begin();
    }

    /// Assignment: a placeholder target stays as it is, and the flag is never taken over.
    static void assign(Seq &target, const Seq &source)
    {
        if (&target == &source || target.IsPlaceholder)
            return;
        clear(target);
        copyItems(target, source);
    }

    static void destroy(Seq &seq)
    {
        deleteItems(seq);
        delete seq.PlaceholderItem.exchange(nullptr);
    }

    static void clear(Seq &seq)
    {
        if (!seq.IsPlaceholder)
            deleteItems(seq);
    }

    /// Finds the item at a position, walking from the first one.
    template <class L, class Iterator>
    static UtCondition gotoItem(L &list, std::size_t num, Iterator &iterator)
    {
        if (list.empty())
            return EC_IllegalCall;
        iterator = list.begin();
        while (num > 0 && iterator != list.end()) {
            ++iterator;
            --num;
        }
        return iterator != list.end() ? UtCondition(EC_Normal) : UtCondition(EC_IllegalParameter);
    }

    static UtCondition gotoFirstItem(Seq &seq)
    {
        if (seq.ItemList.empty())
            return EC_IllegalCall;
        seq.Cursor = seq.ItemList.begin();
        return EC_Normal;
    }

    static UtCondition gotoNextItem(Seq &seq)
    {
        if (seq.Cursor == seq.ItemList.end())
            return EC_IllegalCall;
        ++seq.Cursor;
        return EC_Normal;
    }

    static UtCondition getCurrentItem(const Seq &seq, Item *&item)
    {
        if (seq.Cursor == seq.ItemList.end())
            return EC_IllegalCall;
        item = *seq.Cursor;
        return EC_Normal;
    }

    static Item &currentItem(const Seq &seq)
    {
        return seq.Cursor == seq.ItemList.end() ? placeholderItem(seq) : **seq.Cursor;
    }

    static UtCondition getItem(const Seq &seq, std::size_t num, Item *&item)
    {
        typename List::const_iterator it;
        const UtCondition result = gotoItem(seq.ItemList, num, it);
        if (result.good())
            item = *it;
        return result;
    }

    static Item &itemAt(const Seq &seq, std::size_t num)
    {
        Item *item = nullptr;
        return getItem(seq, num, item).good() ? *item : placeholderItem(seq);
    }

    static UtCondition addItem(Seq &seq, Item *&item)
    {
        if (seq.IsPlaceholder)
            return EC_IllegalCall;
        item = new (std::nothrow) Item(false);
        if (item && append(seq.ItemList, item))
            return EC_Normal;
        delete item;
        item = nullptr;
        return EC_MemoryExhausted;
    }

    static UtCondition insertItem(Seq &seq, std::size_t pos, Item *&item)
    {
        if (seq.IsPlaceholder)
            return EC_IllegalCall;
        typename List::iterator it;
        if (gotoItem(seq.ItemList, pos, it).bad())
            return addItem(seq, item);
        item = new (std::nothrow) Item(false);
        if (item && insertBefore(seq.ItemList, it, item))
            return EC_Normal;
        delete item;
        item = nullptr;
        return EC_MemoryExhausted;
    }

    /// Removes and deletes the item at a position. A cursor on that item moves to the end.
    static UtCondition removeItem(Seq &seq, std::size_t pos)
    {
        if (seq.IsPlaceholder)
            return EC_IllegalCall;
        typename List::iterator it;
        if (gotoItem(seq.ItemList, pos, it).bad())
            return EC_IllegalParameter;
        if (seq.Cursor == it)
            seq.Cursor = seq.ItemList.end();
        delete *it;
        seq.ItemList.erase(it);
        return EC_Normal;
    }

    static UtCondition read(Seq &seq, KelItem &item, const UtString &card, const UtString &type,
                            const char *moduleName)
    {
        const UtCondition result =
            LumItemSupport::guardMemory([&] { return readItems(seq, item, card, type, moduleName); });
        seq.Cursor = seq.ItemList.end();
        return result;
    }

    static UtCondition write(Seq &seq, KelItem &item, const UtString &card, const UtString &type,
                             const char *moduleName)
    {
        return LumItemSupport::guardMemory([&] { return writeItems(seq, item, card, type, moduleName); });
    }

    static UtCondition readItems(Seq &seq, KelItem &item, const UtString &card, const UtString &type,
                                 const char *moduleName)
    {
        if (seq.IsPlaceholder)
            return EC_IllegalCall;
        clear(seq);
        KelSequenceOfItems *sequence = nullptr;
        UtCondition result =
            LumSequenceSupport::findForReading(item, Seq::SequenceTag, card, type, moduleName, sequence);
        if (sequence) {
            KelStack stack;
            KelItem *datasetItem = nullptr;
            bool first = true;
            while (result.good() &&
                   LumSequenceSupport::nextDatasetItem(*sequence, stack, first, datasetItem, result)) {
                first = false;
                Item *newItem = new (std::nothrow) Item(false);
                if (!newItem) {
                    result = EC_MemoryExhausted;
                    break;
                }
                result = newItem->read(*datasetItem);
                if (result.good() && !append(seq.ItemList, newItem))
                    result = EC_MemoryExhausted;
                if (result.bad())
                    delete newItem;
            }
        }
        seq.Cursor = seq.ItemList.end();
        return result;
    }

    static UtCondition writeItems(Seq &seq, KelItem &item, const UtString &card, const UtString &type,
                                  const char *moduleName)
    {
        if (seq.IsPlaceholder)
            return EC_IllegalCall;
        // Without items and of a type other than 2 nothing is written: no element is made.
        if (!LumItemSupport::typeIs(type, "2") && seq.ItemList.empty())
            return LumSequenceSupport::finishEmptyWrite(Seq::SequenceTag, card, type, moduleName);
        KelSequenceOfItems *sequence = LumSequenceSupport::newSequenceElement(Seq::SequenceTag);
        if (!sequence)
            return EC_MemoryExhausted;
        UtCondition result = EC_Normal;
        for (Item *each : seq.ItemList) {
            KelItem *datasetItem = nullptr;
            result = LumSequenceSupport::appendDatasetItem(*sequence, datasetItem);
            if (result.good())
                result = each->write(*datasetItem);
            if (result.bad())
                break;
        }
        return LumSequenceSupport::finishWrite(sequence, true, result, item, card, type, moduleName);
    }

    /// The sequence's placeholder item: made on first use and the same object afterwards. Two
    /// threads that ask at once get the same one (the first made wins, the other is deleted). When
    /// it cannot be allocated, a placeholder item of the calling thread serves, made anew at each
    /// use so that nothing a caller put into it reaches a later one; the sequence then tries again
    /// at its next use.
    static Item &placeholderItem(const Seq &seq)
    {
        Item *item = seq.PlaceholderItem.load(std::memory_order_acquire);
        if (item)
            return *item;
        Item *made = new (std::nothrow) Item(true);
        if (made) {
            if (seq.PlaceholderItem.compare_exchange_strong(item, made, std::memory_order_acq_rel))
                return *made;
            delete made; // another thread's stands
            return *item;
        }
        thread_local Item fallback(true);
        fallback.~Item();
        return *new (&fallback) Item(true);
    }

private:
    static bool append(List &list, Item *item)
    {
        try {
            list.push_back(item);
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    static bool insertBefore(List &list, typename List::iterator pos, Item *item)
    {
        try {
            list.insert(pos, item);
            return true;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    static void deleteItems(Seq &seq)
    {
        for (Item *item : seq.ItemList)
            delete item;
        seq.ItemList.clear();
        seq.Cursor = seq.ItemList.end();
    }
};

#endif
