// An object's write returns its first failure: once an empty type-1 member has failed it, an
// element copy that could not be allocated afterwards does not replace RT_EC_InvalidValue by
// EC_MemoryExhausted. The copies are allocated with the nothrow operator new, which this program
// replaces by one that can be told to fail after a number of allocations.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "logcapture.h"
#include "plexra/plexra.h"
#include "schematables.h"

namespace {

// The nothrow allocations still allowed; negative: no limit.
long NothrowBudget = -1;

} // namespace

// The library's copies come here (the test program's definition takes the place of the
// standard one for the whole process).
__attribute__((visibility("default"))) void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (NothrowBudget == 0)
        return nullptr;
    if (NothrowBudget > 0)
        --NothrowBudget;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

// The element copies a fresh object's write makes before and at its failure, the empty
// StudyInstanceUID: the patient module's type 1 and 2 elements (empty optional ones are not
// copied), then that one.
unsigned long copiesUntilTheStudyUID(const char *cls)
{
    const schematables::ObjectDesc *desc = schematables::findObjectClass(cls);
    EXPECT_NE(desc, nullptr) << cls;
    unsigned long copies = 1;
    if (!desc)
        return copies;
    for (const schematables::RowDesc &row : desc->rows)
        copies += std::string(row.module) == "PatientModule" && !row.isSequence() &&
                  (std::string(row.type) == "1" || std::string(row.type) == "2");
    return copies;
}

template <class Object>
class FirstFailure : public ::testing::Test {};

using Objects = ::testing::Types<LumStructureSetIOD, LumPlanIOD>;
TYPED_TEST_SUITE(FirstFailure, Objects);

TYPED_TEST(FirstFailure, ACopyThatCannotBeMadeAfterTheFirstFailureDoesNotReplaceIt)
{
    const char *cls = std::is_same<TypeParam, LumPlanIOD>::value ? "LumPlanIOD" : "LumStructureSetIOD";
    const unsigned long copies = copiesUntilTheStudyUID(cls);
    ASSERT_GT(copies, 1u);
    struct Case {
        unsigned long budget;
        UtCondition expected;
    };
    // Every copy after the failing StudyInstanceUID fails; or that member's own copy does. Before
    // the copies the write puts the SOP Class UID, whose value takes one allocation.
    const unsigned long allocations = copies + 1;
    for (const Case &c : {Case{allocations, RT_EC_InvalidValue}, Case{allocations - 1, EC_MemoryExhausted}}) {
        SCOPED_TRACE(c.budget);
        TypeParam object;
        KelDataset dataset;
        // No warning is composed: nothing but the SOP Class UID and the copies allocates.
        const LogCapture quiet(40001);
        NothrowBudget = static_cast<long>(c.budget);
        const UtCondition result = object.write(dataset);
        NothrowBudget = -1;
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(dataset.card(), 4u); // the patient's four type-2 members
    }
}

} // namespace
