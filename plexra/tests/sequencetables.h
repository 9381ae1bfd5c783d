// The table-driven test of the generated sequence classes, one translation unit per schema file:
// the generator writes testsupport/sequence_tables/<schema file>.cc, which includes the headers of
// that file's classes and names them in PLEXRA_SEQUENCE_TABLE_TESTS. What the test does with a
// class lives once in test_sequence_tables.cc; here each class only lends it a few functions that
// know its type, so that no translation unit compiles the whole test once per class.
#ifndef PLEXRA_TESTS_SEQUENCETABLES_H
#define PLEXRA_TESTS_SEQUENCETABLES_H

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "keldata/keldata.h"

namespace sequencetables {

/// What reading a sequence of the class and writing it back gave.
struct RoundTrip {
    UtCondition read = EC_Normal;
    std::size_t items = 0;
    bool firstItemEmpty = true;
    UtCondition written = EC_Normal;
};

/// One class, through functions that know its type.
struct ClassHook {
    const char *cls;
    /// Reads the holder's sequence (card "1-n", type "1", module "Holder") and writes it into target.
    RoundTrip (*roundTrip)(KelItem &holder, KelItem &target);
    /// Writes a new, empty item into target.
    UtCondition (*writeEmptyItem)(KelItem &target);
    /// Reads source into a new item.
    UtCondition (*readItem)(KelItem &source);
};

template <class Seq>
RoundTrip roundTrip(KelItem &holder, KelItem &target)
{
    Seq sequence;
    RoundTrip out;
    out.read = sequence.read(holder, "1-n", "1", "Holder");
    out.items = sequence.getNumberOfItems();
    out.firstItemEmpty = out.items == 0 || sequence.getItem(0).isEmpty();
    out.written = sequence.write(target, "1-n", "1", "Holder");
    return out;
}

template <class Seq>
UtCondition writeEmptyItem(KelItem &target)
{
    typename Seq::Item empty;
    return empty.write(target);
}

template <class Seq>
UtCondition readItem(KelItem &source)
{
    typename Seq::Item item;
    return item.read(source);
}

template <class Seq>
ClassHook hookFor(const char *cls)
{
    return ClassHook{cls, &roundTrip<Seq>, &writeEmptyItem<Seq>, &readItem<Seq>};
}

/// Notes the classes of one schema file as tested; returns how many classes are noted so far.
std::size_t noteTested(const std::vector<ClassHook> &hooks);

/// The hooks as test parameters, and a test's name from its class.
std::vector<const ClassHook *> pointers(const std::vector<ClassHook> &hooks);
std::string nameOf(const testing::TestParamInfo<const ClassHook *> &info);

class SequenceTables : public testing::TestWithParam<const ClassHook *> {
};

} // namespace sequencetables

#define PLEXRA_SEQUENCE_TEST_CLASS(cls) sequencetables::hookFor<cls>(#cls),

/// The test over the classes of one schema file (stem: the file's base name).
#define PLEXRA_SEQUENCE_TABLE_TESTS(stem, classes)                                                     \
    namespace sequencetables {                                                                       \
    namespace {                                                                                      \
    const std::vector<ClassHook> &stem##Hooks()                                                      \
    {                                                                                                \
        static const std::vector<ClassHook> hooks = {classes};                                       \
        return hooks;                                                                                \
    }                                                                                                \
    [[maybe_unused]] const std::size_t stem##Noted = noteTested(stem##Hooks());                      \
    INSTANTIATE_TEST_SUITE_P(stem, SequenceTables, testing::ValuesIn(pointers(stem##Hooks())), nameOf); \
    }                                                                                                \
    }

#endif
