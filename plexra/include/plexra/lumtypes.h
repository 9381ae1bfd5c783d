// LumTypes: the base of every class of plexra, with the helpers that read, check and write
// single attributes; the library's logger and its result conditions; LumOwnedBinary, the OB and
// OW members whose getters hand out writable pointers.
#ifndef PLEXRA_LUMTYPES_H
#define PLEXRA_LUMTYPES_H

#include "keldata/keldata.h"
#include "plexra/lumdefine.h"
#include "utcore/utcond.h"
#include "utcore/utstring.h"

class UtLogger;

/// The library's logger, named "korvid.plexra" (its class is in utlog/utlog.h, which the
/// library's own sources that log include).
extern PLEXRA_EXPORT UtLogger KEL_plexraLogger;

/// A value the library refuses (module 21, code 1, "Invalid Value").
extern PLEXRA_EXPORT const UtConditionConst RT_EC_InvalidValue;
/// A value the library cannot handle (module 21, code 2, "Unsupported Value").
extern PLEXRA_EXPORT const UtConditionConst RT_EC_UnsupportedValue;
/// An object that reports itself invalid (module 21, code 3, "Invalid Object").
extern PLEXRA_EXPORT const UtConditionConst RT_EC_InvalidObject;

/// The base of every class of the library. It holds nothing; its static helpers read, check
/// and write single attributes. Type strings ("1", "1C", "2", "2C", "3") are compared
/// literally, any other behaves like "3". A null module name prints as "RT object".
class PLEXRA_EXPORT LumTypes {
public:
    LumTypes() = default;
    LumTypes(const LumTypes &) = default;
    LumTypes &operator=(const LumTypes &) = default;
    virtual ~LumTypes();

    /// Copies the item's own element of the member's tag into the member; empties the member
    /// when it is absent or cannot be copied. Logs nothing.
    static UtCondition getElementFromDataset(KelItem &item, KelElement &element);
    /// Checks an element against its VM and type and logs every finding; false when the
    /// attribute is absent, empty or violates its VR or VM as its type forbids.
    static bool checkElementValue(KelElement &element, const UtString &vm, const UtString &type,
                                  const UtCondition &searchCond, const char *moduleName);
    /// getElementFromDataset, then checkElementValue: RT_EC_InvalidValue when the check fails.
    static UtCondition getAndCheckElementFromDataset(KelItem &item, KelElement &element, const UtString &vm,
                                                     const UtString &type, const char *moduleName);
    /// The value at pos (from 0), or all values backslash-separated for a negative pos; the
    /// text is emptied on failure.
    static UtCondition getStringValueFromElement(const KelElement &element, UtString &value, signed long pos);
    /// The first value of the item's own element of that tag, unchecked.
    static UtCondition getStringValueFromDataset(KelItem &item, const KelTagKey &tagKey, UtString &value);
    /// The first value of the item's own element of that tag once it passes checkElementValue;
    /// the text is emptied on failure.
    static UtCondition getAndCheckStringValueFromDataset(KelItem &item, const KelTagKey &tagKey, UtString &value,
                                                         const UtString &vm, const UtString &type,
                                                         const char *moduleName);
    /// Puts the text under the tag, replacing an element of that tag; an empty text only when
    /// allowEmpty.
    static UtCondition putStringValueToDataset(KelItem &item, const KelTag &tag, const UtString &value,
                                               bool allowEmpty);
    /// One step of a write run: takes ownership of element (null: allocation failed ->
    /// EC_MemoryExhausted) and inserts it into the item, or deletes it. Once result is bad the
    /// element is deleted unwritten. An empty type-1 element fails with RT_EC_InvalidValue, an
    /// empty type-2 one is written empty, other empty ones are left out. Returns result.
    static UtCondition addElementToDataset(UtCondition &result, KelItem &item, KelElement *element,
                                           const UtString &vm, const UtString &type, const char *moduleName);

private:
    friend class LumItemSupport;
    /// checkElementValue, telling also whether the element held a value whose check found nothing
    /// at all (so that a check of the unchanged value would find nothing either).
    static bool checkElementValue(KelElement &element, const UtString &vm, const UtString &type,
                                  const UtCondition &searchCond, const char *moduleName, bool &clean);
};

/// An OB or OW member whose binary getter hands out a pointer the caller may write through. Its
/// value is always bytes of its own, never the read-only mapping of a loaded file nor bytes it
/// shares with a copy or a dataset: whatever gives it a value (a read's copyFrom, copying,
/// assignment, a put) makes that value its own there, so that the const getters of the class
/// holding it hand out that value and change nothing, and threads sharing a const object may call
/// them at once. Copying a shared member only reads it. Pixel data is no such member: it stays a
/// view of the file.
class PLEXRA_EXPORT LumOwnedBinary : public KelOtherByteOtherWord {
public:
    explicit LumOwnedBinary(const KelTag &tag) : KelOtherByteOtherWord(tag) {}
    /// Copying and assignment copy the bytes; when memory runs out the member is left empty (as a
    /// sequence copy leaves out the items it cannot copy).
    LumOwnedBinary(const LumOwnedBinary &copy);
    LumOwnedBinary &operator=(const LumOwnedBinary &copy);
    ~LumOwnedBinary() override;

    /// Takes a copy of the bytes of rhs; EC_MemoryExhausted, with the member emptied, when memory
    /// runs out.
    UtCondition copyFrom(const KelObject &rhs) override;
    /// What a write inserts into a dataset: a keldata KelOtherByteOtherWord of the tag with a copy
    /// of the bytes (so that writing through a getter's pointer later leaves the dataset as it
    /// was); null when memory runs out.
    KelObject *clone() const override;

private:
    /// Makes the value the member's own; false, with the member emptied, when memory runs out.
    bool own();
};

#endif
