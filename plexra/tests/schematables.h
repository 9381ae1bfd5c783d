// The generated tables of the sequence and object classes (plexra_sequence_classes.inc and
// plexra_object_classes.inc), as data for tests that run over every row: the rows of each class,
// a valid value for each row by its VR and VM, and dataset items filled with every attribute.
#ifndef PLEXRA_TESTS_SCHEMATABLES_H
#define PLEXRA_TESTS_SCHEMATABLES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "keldata/keldata.h"

namespace schematables {

/// One row of a generated class: an element or a nested sequence member.
struct RowDesc {
    const char *module;       // the module of an object's member; "" in a sequence item
    const char *keyword;
    unsigned short group;
    unsigned short element;
    const char *vr;           // "SQ" for a nested sequence, "PX" for pixel data
    const char *elementClass; // "" for a nested sequence
    const char *vm;
    const char *type;
    const char *nested;       // the nested sequence class, "" for an element

    bool isSequence() const { return std::string(vr) == "SQ"; }
};

/// The rows of a class: a view of a constant table.
class Rows {
public:
    template <std::size_t N>
    constexpr Rows(const RowDesc (&rows)[N]) : theBegin(rows), theSize(N)
    {
    }
    const RowDesc *begin() const { return theBegin; }
    const RowDesc *end() const { return theBegin + theSize; }
    std::size_t size() const { return theSize; }

private:
    const RowDesc *theBegin;
    std::size_t theSize;
};

/// A generated sequence class with the rows of its item.
struct SequenceDesc {
    const char *cls;
    const char *keyword;
    unsigned short group;
    unsigned short element;
    const char *module;
    const char *where;
    Rows rows;
};

/// An object class with its members.
struct ObjectDesc {
    const char *cls;
    const char *uid;
    const char *where;
    Rows rows;
};

// The tables are constant data: each class's rows an array of their own, then the classes.
#define PLEXRA_SEQUENCE_ROW(keyword, group, element, vr, elementClass, vm, type, nested) \
    RowDesc{"", keyword, group, element, vr, elementClass, vm, type, nested},
#define PLEXRA_SEQUENCE_CLASS(cls, keyword, group, element, module, where, rows) \
    inline constexpr RowDesc cls##Rows[] = {rows};
#include "plexra_sequence_classes.inc"
#undef PLEXRA_SEQUENCE_CLASS
#define PLEXRA_SEQUENCE_CLASS(cls, keyword, group, element, module, where, rows) \
    SequenceDesc{#cls, keyword, group, element, module, where, Rows(cls##Rows)},
inline constexpr SequenceDesc SequenceClasses[] = {
#include "plexra_sequence_classes.inc"
};
#undef PLEXRA_SEQUENCE_ROW
#undef PLEXRA_SEQUENCE_CLASS

#define PLEXRA_OBJECT_ROW(module, keyword, group, element, vr, elementClass, vm, type, nested) \
    RowDesc{module, keyword, group, element, vr, elementClass, vm, type, nested},
#define PLEXRA_OBJECT_CLASS(cls, uid, where, rows) inline constexpr RowDesc cls##Rows[] = {rows};
#include "plexra_object_classes.inc"
#undef PLEXRA_OBJECT_CLASS
#define PLEXRA_OBJECT_CLASS(cls, uid, where, rows) ObjectDesc{#cls, uid, where, Rows(cls##Rows)},
inline constexpr ObjectDesc ObjectClasses[] = {
#include "plexra_object_classes.inc"
};
#undef PLEXRA_OBJECT_ROW
#undef PLEXRA_OBJECT_CLASS

/// The generated sequence class of that name; null for a class written by hand.
inline const SequenceDesc *findSequenceClass(const std::string &name)
{
    for (const SequenceDesc &desc : SequenceClasses) {
        if (name == desc.cls)
            return &desc;
    }
    return nullptr;
}

inline const ObjectDesc *findObjectClass(const std::string &name)
{
    for (const ObjectDesc &desc : ObjectClasses) {
        if (name == desc.cls)
            return &desc;
    }
    return nullptr;
}

/// How many values a row gets: the least its VM allows, two where any number from one is.
inline unsigned long valueCount(const std::string &vm)
{
    const std::size_t dash = vm.find('-');
    const unsigned long low = std::stoul(vm.substr(0, dash));
    if (dash == std::string::npos)
        return low;
    const std::string high = vm.substr(dash + 1);
    if (high == "n")
        return std::max(low, 2ul);
    if (high.back() == 'n')
        return low;
    return std::stoul(high);
}

/// Text VRs that hold a single value whatever their VM (a backslash is part of the text).
inline bool singleText(const std::string &vr)
{
    return vr == "LT" || vr == "ST" || vr == "UT" || vr == "UR";
}

/// A valid value of a text VR for position i (from 0).
inline std::string textValue(const std::string &vr, unsigned long i)
{
    const std::string n = std::to_string(i + 1);
    if (vr == "AE") return "AE" + n;
    if (vr == "AS") return "03" + n + "Y";
    if (vr == "CS") return "CODE_" + n;
    if (vr == "DA") return "2024010" + n;
    if (vr == "DS") return n + ".5";
    if (vr == "DT") return "2024010" + n + "101112";
    if (vr == "IS") return n;
    if (vr == "PN") return "Doe^Jane" + n;
    if (vr == "TM") return "10111" + n;
    if (vr == "UI") return "1.2.826.0.1.3680043.2.1125." + n;
    if (vr == "UR") return "http://example.com/" + n;
    return vr + " value " + n; // LO LT SH ST UC UT
}

/// The whole text value of a text row: its values separated by backslashes.
inline std::string textOf(const RowDesc &row)
{
    const std::string vr = row.vr;
    const unsigned long count = singleText(vr) ? 1 : valueCount(row.vm);
    std::string text;
    for (unsigned long i = 0; i < count; ++i)
        text += (i ? "\\" : "") + textValue(vr, i);
    return text;
}

/// Whether the VR's values are binary numbers (US SS UL SL FL FD AT) or bytes and words (OB OW PX).
inline bool numberVR(const std::string &vr)
{
    return vr == "US" || vr == "SS" || vr == "UL" || vr == "SL" || vr == "FL" || vr == "FD" || vr == "AT";
}

inline bool binaryVR(const std::string &vr)
{
    return vr == "OB" || vr == "OW" || vr == "PX";
}

/// Value n (from 0) of a number row, as the element and pydicom take it.
inline double numberValue(const std::string &vr, unsigned long i)
{
    const double n = static_cast<double>(i + 3);
    if (vr == "SS") return -n;
    if (vr == "UL") return 70000 + n;
    if (vr == "SL") return -70000 - n;
    if (vr == "FL") return n + 0.25;
    if (vr == "FD") return n + 0.125;
    if (vr == "AT") return 0x00100000 + n; // the tag (0010,000n)
    return n;
}

inline const std::vector<unsigned char> &bytesValue()
{
    static const std::vector<unsigned char> bytes = {1, 2, 3, 4, 5, 6};
    return bytes;
}

/// Puts the row's value into an element of its VR.
inline void putValue(KelElement &element, const RowDesc &row)
{
    const std::string vr = row.vr;
    UtCondition result = EC_Normal;
    if (numberVR(vr)) {
        const unsigned long count = valueCount(row.vm);
        for (unsigned long i = 0; i < count && result.good(); ++i) {
            const double n = numberValue(vr, i);
            if (vr == "US") result = element.putUint16(static_cast<unsigned short>(n), i);
            if (vr == "SS") result = element.putSint16(static_cast<short>(n), i);
            if (vr == "UL") result = element.putUint32(static_cast<unsigned int>(n), i);
            if (vr == "SL") result = element.putSint32(static_cast<int>(n), i);
            if (vr == "FL") result = element.putFloat32(static_cast<float>(n), i);
            if (vr == "FD") result = element.putFloat64(n, i);
            if (vr == "AT") {
                const unsigned int tag = static_cast<unsigned int>(n);
                result = element.putTagVal(KelTagKey(tag >> 16, tag & 0xFFFF), i);
            }
        }
    } else if (vr == "OW") {
        const std::vector<unsigned char> &bytes = bytesValue();
        std::vector<unsigned short> words;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(static_cast<unsigned short>(bytes[i] | bytes[i + 1] << 8));
        result = element.putUint16Array(words.data(), words.size());
    } else if (binaryVR(vr)) {
        result = element.putUint8Array(bytesValue().data(), bytesValue().size());
    } else {
        result = element.putUtStringArray(textOf(row));
    }
    ASSERT_TRUE(result.good()) << row.keyword << ": " << result.text();
}

/// Puts every attribute of the rows into the dataset item; a nested sequence gets one item filled
/// the same way (an item of a class written by hand gets one attribute of its own).
inline void fill(KelItem &item, const Rows &rows)
{
    for (const RowDesc &row : rows) {
        const KelTagKey key(row.group, row.element);
        if (row.isSequence()) {
            auto *sequence = new KelSequenceOfItems(KelTag(key, KelVR(EVR_SQ)));
            ASSERT_TRUE(item.insert(sequence, true).good()) << row.keyword;
            auto *nestedItem = new KelItem();
            ASSERT_TRUE(sequence->append(nestedItem).good());
            if (const SequenceDesc *nested = findSequenceClass(row.nested))
                fill(*nestedItem, nested->rows);
            else
                ASSERT_TRUE(nestedItem->putAndInsertString(KelTagKey(0x0010, 0x0010), "Any^Attribute").good());
            continue;
        }
        const std::string vr = row.vr;
        KelElement *element = kelNewElement(KelTag(key, vr == "PX" ? KelVR(EVR_OB) : KelVR(vr.c_str())));
        ASSERT_NE(element, nullptr) << row.keyword;
        ASSERT_TRUE(item.insert(element, true).good()) << row.keyword;
        putValue(*element, row);
    }
}

} // namespace schematables

#endif
