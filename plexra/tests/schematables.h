// The generated tables of the sequence and object classes (plexra_sequence_classes.inc and
// plexra_object_classes.inc), as data for tests that run over every row: the rows of each class,
// a valid value for each row by its VR and VM, and dataset items filled with every attribute (in
// C++, or as a pydicom script), and a pydicom comparison of two files.
#ifndef PLEXRA_TESTS_SCHEMATABLES_H
#define PLEXRA_TESTS_SCHEMATABLES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "keldata/keldata.h"
#include "testutil.h"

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

/// A generated sequence class with the rows of its item.
struct SequenceDesc {
    const char *cls;
    const char *keyword;
    unsigned short group;
    unsigned short element;
    const char *module;
    const char *where;
    std::vector<RowDesc> rows;
};

/// An object class with its members.
struct ObjectDesc {
    const char *cls;
    const char *uid;
    const char *where;
    std::vector<RowDesc> rows;
};

#define PLEXRA_SEQUENCE_ROW(keyword, group, element, vr, elementClass, vm, type, nested) \
    RowDesc{"", keyword, group, element, vr, elementClass, vm, type, nested},
#define PLEXRA_SEQUENCE_CLASS(cls, keyword, group, element, module, where, rows) \
    SequenceDesc{#cls, keyword, group, element, module, where, {rows}},

inline const std::vector<SequenceDesc> &sequenceClasses()
{
    static const std::vector<SequenceDesc> classes = {
#include "plexra_sequence_classes.inc"
    };
    return classes;
}

#undef PLEXRA_SEQUENCE_ROW
#undef PLEXRA_SEQUENCE_CLASS

#define PLEXRA_OBJECT_ROW(module, keyword, group, element, vr, elementClass, vm, type, nested) \
    RowDesc{module, keyword, group, element, vr, elementClass, vm, type, nested},
#define PLEXRA_OBJECT_CLASS(cls, uid, where, rows) ObjectDesc{#cls, uid, where, {rows}},

inline const std::vector<ObjectDesc> &objectClasses()
{
    static const std::vector<ObjectDesc> classes = {
#include "plexra_object_classes.inc"
    };
    return classes;
}

#undef PLEXRA_OBJECT_ROW
#undef PLEXRA_OBJECT_CLASS

/// The generated sequence class of that name; null for a class written by hand.
inline const SequenceDesc *findSequenceClass(const std::string &name)
{
    for (const SequenceDesc &desc : sequenceClasses()) {
        if (name == desc.cls)
            return &desc;
    }
    return nullptr;
}

inline const ObjectDesc *findObjectClass(const std::string &name)
{
    for (const ObjectDesc &desc : objectClasses()) {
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
inline void fill(KelItem &item, const std::vector<RowDesc> &rows)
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

/// A Python string literal.
inline std::string py(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += (c == '\\' || c == '\'') ? std::string("\\") + c : std::string(1, c);
    return out + "'";
}

/// The Python value of a row of the object (as pydicom takes it for the row's VR).
inline std::string pythonValue(const ObjectDesc &object, const RowDesc &row)
{
    const std::string vr = row.vr;
    if (std::string(row.keyword) == "SpecificCharacterSet")
        return py("ISO_IR 100");
    if (std::string(row.keyword) == "SOPClassUID")
        return py(object.uid);
    if (binaryVR(vr)) {
        std::string list;
        for (unsigned char b : bytesValue())
            list += (list.empty() ? "" : ", ") + std::to_string(b);
        return "bytes([" + list + "])";
    }
    if (!numberVR(vr))
        return py(textOf(row));
    std::string list;
    const unsigned long count = valueCount(row.vm);
    for (unsigned long i = 0; i < count; ++i) {
        std::ostringstream n;
        n << numberValue(vr, i);
        list += (i ? ", " : "") + n.str();
    }
    return count == 1 ? list : "[" + list + "]";
}

/// Python lines that put every row into the dataset named var, a nested sequence with one item
/// filled the same way (nested items numbered from next).
inline void pythonFill(std::string &out, const std::string &var, const ObjectDesc &object,
                       const std::vector<RowDesc> &rows, int &next)
{
    for (const RowDesc &row : rows) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "0x%04X%04X", row.group, row.element);
        if (row.isSequence()) {
            const std::string item = "item" + std::to_string(next++);
            out += item + " = Dataset()\n";
            if (const SequenceDesc *nested = findSequenceClass(row.nested))
                pythonFill(out, item, object, nested->rows, next);
            else
                out += item + ".PatientName = 'Any^Attribute'\n";
            out += var + ".add_new(" + tag + ", 'SQ', Sequence([" + item + "]))\n";
        } else {
            out += var + ".add_new(" + tag + ", '" + (std::string(row.vr) == "PX" ? "OB" : row.vr) + "', " +
                   pythonValue(object, row) + ")\n";
        }
    }
}

/// A Python script that reads the files input and output and prints "elements=N" (what input
/// holds, items included), a line "difference ..." for each attribute or item that differs, and
/// "differences=N".
inline std::string comparePython(const std::string &input, const std::string &output)
{
    return "import pydicom\nINPUT = " + py(input) + "\nOUTPUT = " + py(output) + "\n" + R"(
def differences(a, b, path):
    found = []
    tags = sorted(set(a.keys()) | set(b.keys()))
    for tag in tags:
        where = '%s/%s' % (path, tag)
        if tag not in b:
            found.append(where + ' missing')
            continue
        if tag not in a:
            found.append(where + ' added')
            continue
        x, y = a[tag], b[tag]
        if x.VR != y.VR:
            found.append('%s VR %s != %s' % (where, x.VR, y.VR))
        elif x.VR == 'SQ':
            if len(x.value) != len(y.value):
                found.append('%s %d items != %d' % (where, len(x.value), len(y.value)))
            for n, (i, j) in enumerate(zip(x.value, y.value)):
                found += differences(i, j, '%s[%d]' % (where, n))
        elif x.value != y.value:
            found.append('%s %r != %r' % (where, x.value, y.value))
    return found

a = pydicom.dcmread(INPUT)
b = pydicom.dcmread(OUTPUT)
count = sum(1 for _ in a.iterall())
found = differences(a, b, '')
print('elements=%d' % count)
for line in found:
    print('difference ' + line)
print('differences=%d' % len(found))
)";
}

/// Expects pydicom to find no difference between the files, having looked at more than minimum
/// elements of input (items and what they hold included).
inline void expectUnchanged(const std::string &input, const std::string &output, unsigned long minimum)
{
    std::string compared;
    ASSERT_EQ(testutil::runPython(comparePython(input, output), &compared), 0) << compared;
    EXPECT_NE(compared.find("differences=0"), std::string::npos) << compared;
    const std::size_t at = compared.find("elements=");
    ASSERT_NE(at, std::string::npos) << compared;
    EXPECT_GT(std::stoul(compared.substr(at + 9)), minimum) << compared;
}

} // namespace schematables

#endif
