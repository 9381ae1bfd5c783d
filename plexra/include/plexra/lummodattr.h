// LumModifiedAttributesSequence: the Modified Attributes Sequence (0400,0550).
// Each item holds attributes of a dataset as they were before a change, and which attributes
// those are is open: any attribute may stand there, so the item has no table of its own. It
// keeps a copy of every attribute of the dataset item it reads, nested sequences included and
// values unchecked, and writes them back unchanged.
//
// Written by hand (declared "handwritten" in plexra/schema/sop_common.schema); the sequence
// class is the generated pattern, through LumSequenceOps.
#ifndef PLEXRA_LUMMODATTR_H
#define PLEXRA_LUMMODATTR_H

#include <atomic>
#include <cstddef>

#include "plexra/lumdefine.h"
#include "plexra/lumseq.h"
#include "plexra/lumtypes.h"

class PLEXRA_EXPORT LumModifiedAttributesSequence : protected LumTypes {
public:
    /// One item of the sequence: the attributes of one dataset item, as read or as set.
    class PLEXRA_EXPORT Item : protected LumTypes {
    public:
        explicit Item(bool placeholder = false);
        Item(const Item &copy);
        /// Copies the attributes; a placeholder item stays as it is and the flag is kept.
        Item &operator=(const Item &copy);
        ~Item() override;

        /// Removes every attribute (nothing on a placeholder).
        void clear();
        /// True when the item holds no attribute.
        bool isEmpty();
        bool isValid() const;
        /// Replaces the attributes held by a copy of every attribute of the dataset item.
        /// EC_IllegalCall on a placeholder; EC_MemoryExhausted when the copy cannot be made
        /// whole, and the item is then left empty.
        UtCondition read(KelItem &item);
        /// Inserts a copy of every attribute held into the dataset item, replacing elements of
        /// the same tags. EC_IllegalCall on a placeholder; EC_MemoryExhausted when a copy cannot
        /// be made; a refused insertion returns its condition and stops.
        UtCondition write(KelItem &item);

        /// The attributes held, in tag order; empty on a placeholder.
        const KelItem &getAttributes() const;
        /// Replaces the attributes held by copies of those of the given item. EC_IllegalCall on a
        /// placeholder; EC_MemoryExhausted when the copy cannot be made whole, and the item then
        /// keeps what it held.
        UtCondition setAttributes(const KelItem &attributes);

    protected:
        bool IsPlaceholder;
        KelItem Attributes;
    };

    explicit LumModifiedAttributesSequence(bool placeholder = false);
    LumModifiedAttributesSequence(const LumModifiedAttributesSequence &copy);
    /// Deep copy; a placeholder sequence stays as it is and the flag is kept.
    LumModifiedAttributesSequence &operator=(const LumModifiedAttributesSequence &copy);
    ~LumModifiedAttributesSequence() override;

    void clear();
    bool isEmpty();
    bool isValid() const;
    std::size_t getNumberOfItems() const;

    UtCondition gotoFirstItem();
    UtCondition gotoNextItem();
    UtCondition gotoItem(std::size_t num);
    UtCondition getCurrentItem(Item *&item) const;
    Item &getCurrentItem();
    const Item &getCurrentItem() const;
    UtCondition getItem(std::size_t num, Item *&item);
    Item &getItem(std::size_t num);
    const Item &getItem(std::size_t num) const;
    Item &operator[](std::size_t num);
    const Item &operator[](std::size_t num) const;

    UtCondition addItem(Item *&item);
    UtCondition insertItem(std::size_t pos, Item *&item);
    UtCondition removeItem(std::size_t pos);

    UtCondition read(KelItem &item, const UtString &card, const UtString &type, const char *moduleName);
    UtCondition write(KelItem &item, const UtString &card, const UtString &type, const char *moduleName);

protected:
    UtCondition gotoItem(std::size_t num, UtIterator<Item *> &iterator);
    UtCondition gotoItem(std::size_t num, UtConstIterator<Item *> &iterator) const;

    static constexpr KelTagKey SequenceTag{0x0400, 0x0550};

    bool IsPlaceholder;
    UtList<Item *> ItemList;
    UtIterator<Item *> Cursor;
    /// Made on first use (see LumSequenceOps::placeholderItem).
    mutable std::atomic<Item *> PlaceholderItem;

    friend class LumSequenceOps<LumModifiedAttributesSequence>;
};

#endif
