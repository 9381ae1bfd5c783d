// KelItem: an attribute set, a sequence item or (as KelDataset) a whole dataset.
#ifndef KELDATA_KELITEM_H
#define KELDATA_KELITEM_H

#include <cstdint>
#include <vector>

#include "keldata/kelelem.h"
#include "keldata/kelstack.h"

class KelSequenceOfItems;

/// How search starts: at this item, or where the stack says a previous search ended.
enum E_SearchMode { ESM_fromHere = 0, ESM_fromStackTop = 1, ESM_afterStackTop = 2 };

/// The item tag (FFFE,E000).
constexpr KelTagKey KelItemTag(0xFFFE, 0xE000);

/// Elements kept in ascending tag order, each tag at most once. The item owns its elements.
class KELDATA_EXPORT KelItem : public KelObject {
public:
    KelItem();
    explicit KelItem(const KelTag &tag, unsigned long len = 0);
    /// Deep copy: every element is copied (values shared, items copied), and the file
    /// position too.
    KelItem(const KelItem &other);
    KelItem &operator=(const KelItem &other);
    ~KelItem() override;

    bool isEmpty(bool normalize = true) const override;
    UtCondition clear() override;
    UtCondition checkValue(const UtString &vm = "1-n", bool oldFormat = false) const override;
    unsigned long card() const override;
    UtCondition copyFrom(const KelObject &rhs) override;
    KelObject *clone() const override;

    /// The element at a position in tag order; null beyond the last. Through a const item
    /// the element is const too, so a reader of a shared item reaches only the getters that
    /// change nothing; the non-const one is for the item's owner.
    const KelElement *getElement(unsigned long pos) const;
    KelElement *getElement(unsigned long pos);

    /// Inserts the element in tag order. When one of that tag is present it is replaced
    /// (and deleted) with replaceOld, otherwise EC_DoubledTag. On success the item owns the
    /// element; on failure the caller keeps it. checkInsertOrder is accepted for compatibility.
    UtCondition insert(KelElement *elem, bool replaceOld = false, bool checkInsertOrder = false);
    /// Makes room for count elements in all, so that inserting up to that many allocates
    /// nothing more; false when memory is exhausted.
    bool reserve(unsigned long count);
    /// Removes the element of that tag and hands it to the caller; null when absent.
    KelElement *remove(const KelTagKey &key);
    /// Removes and deletes the element of that tag (searching nested items with allOccurrences).
    UtCondition findAndDeleteElement(const KelTagKey &key, bool allOccurrences = false,
                                     bool searchIntoSub = false);

    /// Finds an element of that tag: among this item's own elements, or depth first through
    /// nested sequences with searchIntoSub. On success the element is on top of the stack
    /// (with its enclosing sequences and items below when found in a nested item).
    UtCondition search(const KelTagKey &key, KelStack &stack, E_SearchMode mode = ESM_fromHere,
                       bool searchIntoSub = true);
    bool tagExists(const KelTagKey &key, bool searchIntoSub = false) const;

    UtCondition findAndGetElement(const KelTagKey &key, KelElement *&elem, bool searchIntoSub = false,
                                  bool createCopy = false);
    /// The sequence element of that tag, not copied (unless createCopy); null on failure.
    UtCondition findAndGetSequence(const KelTagKey &key, KelSequenceOfItems *&seq,
                                   bool searchIntoSub = false, bool createCopy = false);
    UtCondition findAndGetUtString(const KelTagKey &key, UtString &value, unsigned long pos = 0,
                                   bool searchIntoSub = false);
    UtCondition findAndGetUtStringArray(const KelTagKey &key, UtString &value, bool searchIntoSub = false);
    UtCondition findAndGetUint16(const KelTagKey &key, unsigned short &value, unsigned long pos = 0,
                                 bool searchIntoSub = false);
    UtCondition findAndGetSint16(const KelTagKey &key, short &value, unsigned long pos = 0,
                                 bool searchIntoSub = false);
    UtCondition findAndGetUint32(const KelTagKey &key, unsigned int &value, unsigned long pos = 0,
                                 bool searchIntoSub = false);
    UtCondition findAndGetSint32(const KelTagKey &key, int &value, unsigned long pos = 0,
                                 bool searchIntoSub = false);
    UtCondition findAndGetFloat64(const KelTagKey &key, double &value, unsigned long pos = 0,
                                  bool searchIntoSub = false);

    /// Creates an element of the tag's dictionary VR holding the text and inserts it.
    UtCondition putAndInsertUtStringArray(const KelTagKey &key, const UtString &value,
                                          bool replaceOld = true);
    UtCondition putAndInsertString(const KelTagKey &key, const char *value, bool replaceOld = true);
    UtCondition putAndInsertUint16(const KelTagKey &key, unsigned short value, unsigned long pos = 0,
                                   bool replaceOld = true);
    UtCondition putAndInsertUint8Array(const KelTagKey &key, const unsigned char *data,
                                       unsigned long count, bool replaceOld = true);
    UtCondition putAndInsertUint16Array(const KelTagKey &key, const unsigned short *data,
                                        unsigned long count, bool replaceOld = true);

    /// Where the item started in the bytes it was loaded from (its item tag), counted from
    /// their first byte: a file's, preamble included; 0 for an item made in memory. It stays
    /// with the item wherever it is moved, and copies keep it; copyFrom takes the other
    /// item's elements only. A directory record's offsets name records by this position.
    std::uint64_t getFilePosition() const { return theFilePosition; }
    void setFilePosition(std::uint64_t position) { theFilePosition = position; }

    /// Greatest nesting depth of items a loaded or copied item may have.
    static constexpr unsigned maxNestingDepth = 64;

private:
    /// Index of the first element whose tag is not below key.
    std::size_t lowerBound(const KelTagKey &key) const;
    bool searchNested(const KelTagKey &key, KelStack &stack, unsigned depth);

    std::vector<KelElement *> theElements;
    std::uint64_t theFilePosition = 0;
};

#endif
