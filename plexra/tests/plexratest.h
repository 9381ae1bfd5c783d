// Helpers shared by the plexra tests: stopping on a failed call, adding items to sequence
// classes and to datasets, finding what a write left in a dataset, comparing datasets, and
// fixtures that pydicom writes and reads back.
#ifndef PLEXRA_TESTS_PLEXRATEST_H
#define PLEXRA_TESTS_PLEXRATEST_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"

namespace plexratest {

/// The log levels of the library's messages about values and about objects.
constexpr int WarningLevel = 30000;
constexpr int ErrorLevel = 40000;

/// Stops the calling function (with a fatal failure) when the result is bad.
void check(const UtCondition &result);

/// Adds an item to a sequence class and hands it out.
template <class Seq>
typename Seq::Item &add(Seq &seq)
{
    typename Seq::Item *item = nullptr;
    EXPECT_TRUE(seq.addItem(item).good());
    return *item;
}

/// Inserts an empty sequence with the tag into the item (replacing one there).
KelSequenceOfItems *addSequence(KelItem &parent, const KelTagKey &tag);
/// Appends an empty item to the sequence.
KelItem *addDatasetItem(KelSequenceOfItems &sequence);
/// The sequence with the tag directly in the item; null when there is none.
KelSequenceOfItems *findSequence(KelItem &item, const KelTagKey &tag);
/// The value of the element with the tag as text; empty when there is none.
std::string stringIn(KelItem &item, const KelTagKey &tag);

/// Puts a text value into the dataset, replacing an element with the tag; stops the calling
/// function (with a fatal failure) when it cannot.
void put(KelItem &dataset, unsigned short group, unsigned short element, const char *value);
/// A UID of its own for every n.
std::string uid(int n);

/// The whole text value of an object's attribute (all values, backslash-separated); empty when
/// it has none.
template <class Object, class Holder>
std::string textOf(const Object &object, UtCondition (Holder::*getter)(UtString &, signed long) const)
{
    UtString value;
    (object.*getter)(value, -1);
    return value;
}

/// What value makes of a new object that has read a dataset holding the SOP Class UID and what
/// fill puts in (the read must succeed).
template <class Object>
std::string afterRead(const char *sopClassUID, const std::function<void(KelItem &)> &fill,
                      const std::function<std::string(Object &)> &value)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, sopClassUID);
    fill(dataset);
    Object object;
    EXPECT_TRUE(object.read(dataset).good());
    return value(object);
}

/// Reads a dataset that holds only the SOP Class UID into the object: EC_Normal, each of the
/// warnings (of absent members of the modules read always) once, and no message that names one
/// of the modules whose gates stay closed.
template <class Object>
void expectBareRead(Object &object, const char *sopClassUID, const std::vector<std::string> &warnings,
                    const std::vector<std::string> &closed)
{
    KelDataset dataset;
    put(dataset, 0x0008, 0x0016, sopClassUID);
    LogCapture log(WarningLevel);
    EXPECT_TRUE(object.read(dataset).good());
    for (const std::string &warning : warnings)
        EXPECT_EQ(log.count(WarningLevel, warning), 1) << warning;
    for (const std::string &text : log.texts())
        for (const std::string &module : closed)
            EXPECT_EQ(text.find(module), std::string::npos) << text;
}

/// A write that an empty type-1 member fails: what is changed in a prepared object, the warning
/// that reports the member, a tag written before it and one that would be written after it.
template <class Object>
struct WriteFailureCase {
    const char *name;
    std::function<void(Object &)> change;
    const char *warning;
    KelTagKey before;
    KelTagKey after;
};

/// For each case, writes a new object that prepare gives what a write needs and that the case
/// changes into an empty dataset: RT_EC_InvalidValue, the warning once, the tag before written,
/// the tag after not, nor any of neverWritten.
template <class Object>
void expectWriteFailures(const std::vector<WriteFailureCase<Object>> &cases, void (*prepare)(Object &),
                         const std::vector<KelTagKey> &neverWritten = {})
{
    for (const WriteFailureCase<Object> &c : cases) {
        SCOPED_TRACE(c.name);
        Object object;
        prepare(object);
        c.change(object);
        KelDataset dataset;
        LogCapture log(WarningLevel);
        EXPECT_EQ(object.write(dataset), RT_EC_InvalidValue);
        EXPECT_EQ(log.count(WarningLevel, c.warning), 1) << ::testing::PrintToString(log.texts());
        EXPECT_TRUE(dataset.tagExists(c.before)) << c.before;
        EXPECT_FALSE(dataset.tagExists(c.after)) << c.after;
        for (const KelTagKey &tag : neverWritten)
            EXPECT_FALSE(dataset.tagExists(tag)) << tag;
    }
}

/// An optional module of an object: its presence test, how to give a value to a member that is
/// not type 1 and to every type-1 member (null when the module has none), and a tag it writes
/// once present.
template <class Object>
struct PresenceCase {
    const char *name;
    bool (Object::*test)(bool);
    std::function<void(Object &)> setOther;
    std::function<void(Object &)> setType1;
    KelTagKey written;
};

/// For each case, on a new object that prepare gives what a write needs and nothing of the
/// module: absent in both forms and not written; present once a member holds a value (complete
/// only once every type-1 member does), and then written.
template <class Object>
void expectPresenceDecidesWrite(const std::vector<PresenceCase<Object>> &cases, void (*prepare)(Object &))
{
    for (const PresenceCase<Object> &c : cases) {
        SCOPED_TRACE(c.name);
        Object object;
        prepare(object);
        EXPECT_FALSE((object.*c.test)(false));
        EXPECT_FALSE((object.*c.test)(true));
        KelDataset absent;
        ASSERT_TRUE(object.write(absent).good());
        EXPECT_FALSE(absent.tagExists(c.written));
        c.setOther(object);
        EXPECT_TRUE((object.*c.test)(false));
        EXPECT_EQ((object.*c.test)(true), c.setType1 == nullptr);
        if (c.setType1) {
            c.setType1(object);
            EXPECT_TRUE((object.*c.test)(true));
        }
        KelDataset present;
        ASSERT_TRUE(object.write(present).good());
        EXPECT_TRUE(present.tagExists(c.written)) << c.written;
    }
}

/// Expects two items to hold the same tags with the same VRs, lengths and values, recursively;
/// path names the place in the messages.
void expectAlike(const KelItem &a, const KelItem &b, const std::string &path);

/// Runs a pydicom script that builds a Dataset named ds (with its SOP class and instance UIDs),
/// saves ds as a file in explicit VR little endian under this test program's name and loads that
/// file into file; path (when given) receives the file's path. A failure is fatal: call it
/// through ASSERT_NO_FATAL_FAILURE.
void loadPydicomFile(const std::string &name, const std::string &script, KelFileFormat &file,
                     std::string *path = nullptr);

/// Runs script, which builds the pydicom Dataset ds (PATH is path), and saves ds at path as
/// loadPydicomFile does, or in the transfer syntax xfer (a name of pydicom.uid, as
/// "ExplicitVRBigEndian"). A failure is fatal: call it through ASSERT_NO_FATAL_FAILURE.
void writePydicomFile(const std::string &path, const std::string &script,
                      const std::string &xfer = "ExplicitVRLittleEndian");

/// Python for fixture scripts that fill every attribute: item('Keyword ...', Name=[items]) makes a
/// Dataset holding each keyword with values of its VR and standard VM ("2-2n" gives four values,
/// "1-n" two) that no other attribute holds, and the given sequences; REF names the attributes of
/// a SOP instance reference. Put it before the script that uses it.
extern const char *const PydicomItems;

/// Every attribute below the top-level sequences of the file as pydicom reads it, one line each:
/// its path of keywords and item numbers, its VR and its values.
std::string pydicomSequenceDump(const std::string &path);

/// Saves the dataset of out under this test program's name and expects pydicom to find in it every
/// attribute below the top-level sequences as in the file at source; returns what it found there.
std::string expectSavedAsPydicomWrote(KelFileFormat &out, const std::string &name, const std::string &source);

/// The round trip of sequences through a file that pydicom writes: the script (run after
/// PydicomItems, as for loadPydicomFile) builds the file; every sequence that sequences.each(call)
/// hands to call(sequence, type, module) is read from it with card "1-n", holding one item
/// afterwards, and written into a new dataset with the file's SOP class and instance UIDs, without
/// a warning either way; the dataset is saved and pydicom must find every attribute below its
/// sequences unchanged. Returns pydicom's lines (empty after a fatal failure): call it through
/// ASSERT_NO_FATAL_FAILURE.
template <class Sequences>
std::string expectRoundTripThroughPydicom(const std::string &name, const std::string &script, Sequences &sequences)
{
    KelFileFormat in;
    std::string source;
    loadPydicomFile(name + "_in.dcm", std::string(PydicomItems) + script, in, &source);
    if (testing::Test::HasFatalFailure())
        return {};
    KelFileFormat out;
    KelDataset &dataset = *out.getDataset();
    for (const KelTagKey tag : {KelTagKey(0x0008, 0x0016), KelTagKey(0x0008, 0x0018)})
        dataset.putAndInsertString(tag, stringIn(*in.getDataset(), tag).c_str());
    {
        LogCapture log(30000);
        sequences.each([&](auto &sequence, const char *type, const char *module) {
            check(sequence.read(*in.getDataset(), "1-n", type, module));
            EXPECT_EQ(sequence.getNumberOfItems(), 1u) << module;
        });
        sequences.each([&](auto &sequence, const char *type, const char *module) {
            check(sequence.write(dataset, "1-n", type, module));
        });
        EXPECT_TRUE(log.texts().empty()) << log.texts().front();
    }
    return expectSavedAsPydicomWrote(out, name, source);
}

/// Expects the message to come from the function (a name in its signature) at the statement of
/// the generated source file (its name, as "lumplan.cc") that logs it: a line naming
/// LUM_SOURCE_LOCATION, the file recorded as plexra/generated/src/<file>, relative to the build tree.
void expectLoggedFromGeneratedSource(const CapturedMessage &message, const std::string &function,
                                     const std::string &file);

/// The SOP Class UID check of an object: datasets whose (0008,0016) is absent, empty, otherUID,
/// or sopClassUID with otherUID as a second value, each beside a patient name, are read into an
/// object that prepare fills; each read fails with RT_EC_InvalidValue and exactly one message
/// (the value check's warning, or the error of a wrong UID), and cleared checks the emptied object.
template <class Object>
void expectSOPClassRefused(const char *sopClassUID, const char *otherUID, void (*prepare)(Object &),
                           void (*cleared)(Object &))
{
    struct Case {
        const char *name;
        bool present;
        std::string value;
        const char *warning;
        bool error;
    };
    const std::vector<Case> cases = {
        {"absent", false, "", "SOPClassUID (0008,0016) absent in SOPCommonModule (type 1)", false},
        {"empty", true, "", "SOPClassUID (0008,0016) empty in SOPCommonModule (type 1)", false},
        {"another object's UID", true, otherUID, nullptr, true},
        {"two values, the first one right", true, std::string(sopClassUID) + "\\" + otherUID,
         "SOPClassUID (0008,0016) VM != 1 in SOPCommonModule", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KelDataset dataset;
        if (c.present && c.value.empty())
            ASSERT_TRUE(dataset.insert(new KelUniqueIdentifier(KelTag(KelTagKey(0x0008, 0x0016)), 0)).good());
        else if (c.present)
            put(dataset, 0x0008, 0x0016, c.value.c_str());
        put(dataset, 0x0010, 0x0010, "Doe^John");
        Object object;
        prepare(object);
        LogCapture log(WarningLevel);
        EXPECT_EQ(object.read(dataset), RT_EC_InvalidValue);
        EXPECT_EQ(log.count(ErrorLevel, "Invalid value for attribute SOPClassUID (0008,0016)"), c.error ? 1 : 0);
        if (c.warning) {
            EXPECT_EQ(log.count(WarningLevel, c.warning), 1) << ::testing::PrintToString(log.texts());
        }
        EXPECT_EQ(log.messages().size(), 1u) << ::testing::PrintToString(log.texts());
        cleared(object);
    }
}

/// The tags of the dataset's elements, in the dataset's order.
inline std::vector<KelTagKey> writtenTags(KelItem &dataset)
{
    std::vector<KelTagKey> tags;
    for (unsigned long i = 0; i < dataset.card(); ++i)
        tags.push_back(dataset.getElement(i)->getTag().getKey());
    return tags;
}

/// A new object written into an empty dataset: RT_EC_InvalidValue at its first type-1 member,
/// the study's UID, reported once, after the patient's four type-2 members, written empty; the
/// object keeps its SOP Class UID.
template <class Object>
void expectNewObjectWriteFailsAtTheStudyUID()
{
    Object object;
    UtString sopClassUID;
    object.getSOPClassUID(sopClassUID, 0);
    KelDataset dataset;
    LogCapture log(WarningLevel);
    EXPECT_EQ(object.write(dataset), RT_EC_InvalidValue);
    EXPECT_EQ(writtenTags(dataset), (std::vector<KelTagKey>{{0x0010, 0x0010}, {0x0010, 0x0020}, {0x0010, 0x0030},
                                                           {0x0010, 0x0040}}));
    for (unsigned long i = 0; i < dataset.card(); ++i)
        EXPECT_TRUE(dataset.getElement(i)->isEmpty(true));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"StudyInstanceUID (0020,000D) absent in GeneralStudyModule (type 1)"});
    EXPECT_EQ(textOf(object, &Object::getSOPClassUID), std::string(sopClassUID.c_str()));
}

/// An object whose isValid() says false, prepared for a write and given another SOP Class UID:
/// its write is refused with RT_EC_InvalidObject, the dataset stays empty and the UID unchanged.
template <class Object>
void expectInvalidObjectRefused(void (*prepare)(Object &), const char *otherSOPClassUID)
{
    struct Refusing : Object {
        bool isValid() override { return false; }
    } object;
    prepare(object);
    check(object.setSOPClassUID(otherSOPClassUID));
    KelDataset dataset;
    EXPECT_EQ(object.write(dataset), RT_EC_InvalidObject);
    EXPECT_EQ(dataset.card(), 0u);
    EXPECT_EQ(textOf(object, &Object::getSOPClassUID), otherSOPClassUID);
}

/// Gives a session ion beam its type-1 members (number and name "Field <number>", no devices)
/// and one delivered control point with its own, so that it writes.
void fillSessionBeam(LumTreatmentSessionIonBeamSequence::Item &beam, int number);

} // namespace plexratest

#endif
