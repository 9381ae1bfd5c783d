// Sequences when memory runs out: every non-throwing allocation is made to fail in turn, and each
// operation must stop with EC_MemoryExhausted, never go on with a null item, leave nothing of a
// failed write in the dataset and leak nothing (the sanitizer build checks leaks at exit).
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "plexra/plexra.h"
#include "plexratest.h"

namespace {
// Counts down the non-throwing allocations; the one that reaches zero fails. Negative: off.
long gFailAfter = -1;
bool gFailed = false;

void *allocate(std::size_t size)
{
    if (gFailAfter == 0) {
        gFailAfter = -1;
        gFailed = true;
        return nullptr;
    }
    if (gFailAfter > 0)
        --gFailAfter;
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
} // namespace

__attribute__((visibility("default"))) void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}

__attribute__((visibility("default"))) void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    if (gFailAfter >= 0)
        return allocate(size);
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

namespace {

using plexratest::add;

/// Fails the n-th non-throwing allocation from now on while alive.
class FailingAllocation {
public:
    explicit FailingAllocation(long n)
    {
        gFailed = false;
        gFailAfter = n;
    }
    ~FailingAllocation() { gFailAfter = -1; }
    bool failed() const { return gFailed; }
};

// Three protocol contexts, each with nested code, reference and modifier items.
LumProtocolContextSequence makeContexts()
{
    LumProtocolContextSequence contexts;
    for (int i = 0; i < 3; ++i) {
        LumProtocolContextSequence::Item &context = add(contexts);
        context.setValueType("TEXT");
        context.setTextValue("text");
        LumConceptNameCodeSequence::Item &name = add(context.getConceptNameCodeSequence());
        name.setCodeValue("1");
        name.setCodeMeaning("Name");
        add(name.getEquivalentCodeSequence()).setCodeMeaning("Equivalent");
        LumReferencedSOPSequence::Item &reference = add(context.getReferencedSOPSequence());
        reference.setReferencedSOPClassUID("1.2.3");
        reference.setReferencedSOPInstanceUID("1.2.4");
        LumContentItemModifierSequence::Item &modifier = add(context.getContentItemModifierSequence());
        modifier.setValueType("TEXT");
        add(modifier.getConceptNameCodeSequence()).setCodeMeaning("Modifier");
    }
    return contexts;
}

const KelTagKey ContextTag(0x0040, 0x0440);

TEST(OutOfMemory, WriteStopsAndInsertsNothingAtEveryFailedAllocation)
{
    LumProtocolContextSequence contexts = makeContexts();
    bool succeeded = false;
    for (long n = 0; !succeeded && n < 10000; ++n) {
        SCOPED_TRACE(n);
        KelDataset dataset;
        UtCondition result = EC_Normal;
        bool failed = false;
        {
            FailingAllocation fail(n);
            result = contexts.write(dataset, "1-n", "3", "ScheduledProtocolCodeSequence");
            failed = fail.failed();
        }
        if (!failed) {
            EXPECT_EQ(result, EC_Normal);
            succeeded = true;
        } else {
            EXPECT_EQ(result, EC_MemoryExhausted);
            EXPECT_FALSE(dataset.tagExists(ContextTag));
        }
    }
    EXPECT_TRUE(succeeded);
}

TEST(OutOfMemory, ReadStopsWithTheItemsReadSoFarAtEveryFailedAllocation)
{
    KelDataset dataset;
    LumProtocolContextSequence source = makeContexts();
    ASSERT_EQ(source.write(dataset, "1-n", "3", "ScheduledProtocolCodeSequence"), EC_Normal);
    bool succeeded = false;
    for (long n = 0; !succeeded && n < 10000; ++n) {
        SCOPED_TRACE(n);
        LumProtocolContextSequence contexts;
        UtCondition result = EC_Normal;
        bool failed = false;
        {
            FailingAllocation fail(n);
            result = contexts.read(dataset, "1-n", "3", "ScheduledProtocolCodeSequence");
            failed = fail.failed();
        }
        if (!failed) {
            EXPECT_EQ(result, EC_Normal);
            EXPECT_EQ(contexts.getNumberOfItems(), 3u);
            succeeded = true;
            continue;
        }
        // Only an item of the sequence itself that cannot be made ends the read; failures
        // further down are the nested reads' and leave their holders as far as they were read.
        EXPECT_TRUE(result == EC_Normal || result == EC_MemoryExhausted);
        EXPECT_LE(contexts.getNumberOfItems(), 3u);
        for (std::size_t i = 0; i < contexts.getNumberOfItems(); ++i) {
            EXPECT_TRUE(contexts.getItem(i).isValid());
            UtString value;
            EXPECT_EQ(contexts.getItem(i).getValueType(value), EC_Normal);
        }
    }
    EXPECT_TRUE(succeeded);
}

TEST(OutOfMemory, ListChangesReportTheFailureAndCopiesStopSilently)
{
    LumReferencedStudySequence seq;
    LumReferencedStudySequence::Item *item = nullptr;
    ASSERT_EQ(seq.addItem(item), EC_Normal);
    {
        FailingAllocation fail(0);
        EXPECT_EQ(seq.addItem(item), EC_MemoryExhausted);
    }
    EXPECT_EQ(item, nullptr);
    {
        FailingAllocation fail(0);
        EXPECT_EQ(seq.insertItem(0, item), EC_MemoryExhausted);
    }
    EXPECT_EQ(item, nullptr);
    EXPECT_EQ(seq.getNumberOfItems(), 1u);
    ASSERT_EQ(seq.addItem(item), EC_Normal);

    // A copy holds the items copied before the first that could not be allocated.
    FailingAllocation fail(1);
    LumReferencedStudySequence copy(seq);
    EXPECT_TRUE(fail.failed());
    EXPECT_EQ(copy.getNumberOfItems(), 1u);
}

TEST(OutOfMemory, APlaceholderIsHandedOutEvenWhenItCannotBeAllocated)
{
    LumReferencedDoseSequence seq;
    LumReferencedDoseSequence::Item *placeholder = nullptr;
    {
        FailingAllocation fail(0);
        placeholder = &seq.getItem(3);
        EXPECT_TRUE(fail.failed());
    }
    EXPECT_FALSE(placeholder->isValid());
    EXPECT_EQ(placeholder->setReferencedSOPClassUID("1.2"), EC_IllegalCall);
    // Once memory is there again the sequence makes its own, and keeps it.
    LumReferencedDoseSequence::Item &own = seq.getCurrentItem();
    EXPECT_FALSE(own.isValid());
    EXPECT_NE(&own, placeholder);
    EXPECT_EQ(&seq.getItem(3), &own);
    // Another sequence of the class gets a placeholder of its own.
    LumReferencedDoseSequence other;
    EXPECT_FALSE(other.getItem(0).isValid());
    EXPECT_NE(&other.getItem(0), &own);
}

} // namespace
