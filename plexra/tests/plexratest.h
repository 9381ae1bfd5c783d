// Helpers shared by the plexra tests: stopping on a failed call, adding items to sequence
// classes and to datasets, finding what a write left in a dataset, comparing datasets, and
// fixtures that pydicom writes and reads back.
#ifndef PLEXRA_TESTS_PLEXRATEST_H
#define PLEXRA_TESTS_PLEXRATEST_H

#include <gtest/gtest.h>

#include <string>

#include "logcapture.h"
#include "plexra/plexra.h"

namespace plexratest {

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

/// Expects two items to hold the same tags with the same VRs, lengths and values, recursively;
/// path names the place in the messages.
void expectAlike(const KelItem &a, const KelItem &b, const std::string &path);

/// Runs a pydicom script that builds a Dataset named ds (with its SOP class and instance UIDs),
/// saves ds as a file in explicit VR little endian under this test program's name and loads that
/// file into file; path (when given) receives the file's path. A failure is fatal: call it
/// through ASSERT_NO_FATAL_FAILURE.
void loadPydicomFile(const std::string &name, const std::string &script, KelFileFormat &file,
                     std::string *path = nullptr);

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

} // namespace plexratest

#endif
