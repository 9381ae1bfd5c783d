// Helpers shared by the plexra tests: stopping on a failed call, adding items to sequence
// classes and to datasets, finding what a write left in a dataset, and comparing datasets.
#ifndef PLEXRA_TESTS_PLEXRATEST_H
#define PLEXRA_TESTS_PLEXRATEST_H

#include <gtest/gtest.h>

#include <string>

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
void loadPydicomFile(const std::string &name, const char *script, KelFileFormat &file, std::string *path = nullptr);

} // namespace plexratest

#endif
