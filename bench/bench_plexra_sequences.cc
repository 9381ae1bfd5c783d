// The object layer's cost over keldata: a sequence of 100,000 code items read from a dataset
// into LumConceptCodeSequence and written back into a new dataset, against keldata's own deep
// copy of the same dataset (KelDataset copy construction), measured in the same run.
//
// Counters: time per item of read, write and both; bytes per item held by the read sequence
// (from the allocator's count of bytes in use, mallinfo2); the same for keldata's copy; and the
// ratio of read plus write to the copy (the aim is at most 3) .
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <string>

#include <plexra/plexra.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int ItemCount = 100000;
const KelTagKey ConceptCodeTag(0x0040, 0xA168);

double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes the allocator holds for the program right now.
double bytesInUse()
{
    return static_cast<double>(mallinfo2().uordblks);
}

// A dataset with one concept code sequence of ItemCount items (value, scheme, meaning, version).
const KelDataset &source()
{
    static const KelDataset *dataset = [] {
        auto *ds = new KelDataset();
        auto *sequence = new KelSequenceOfItems(KelTag(ConceptCodeTag, KelVR(EVR_SQ)));
        for (int i = 0; i < ItemCount; ++i) {
            auto *item = new KelItem();
            const std::string n = std::to_string(i);
            item->putAndInsertString(KelTagKey(0x0008, 0x0100), ("C" + n).c_str());
            item->putAndInsertString(KelTagKey(0x0008, 0x0102), "99LOCAL");
            item->putAndInsertString(KelTagKey(0x0008, 0x0103), "1.0");
            item->putAndInsertString(KelTagKey(0x0008, 0x0104), ("Code meaning " + n).c_str());
            sequence->append(item);
        }
        ds->insert(sequence);
        return ds;
    }();
    return *dataset;
}

struct CopyCost {
    double seconds;
    double bytes;
};

// keldata's copy of the same dataset: best time of three, bytes held by one copy.
CopyCost keldataCopy()
{
    CopyCost cost{1e30, 0};
    for (int run = 0; run < 3; ++run) {
        const double before = bytesInUse();
        const auto start = Clock::now();
        auto *copy = new KelDataset(source());
        cost.seconds = std::min(cost.seconds, seconds(start));
        cost.bytes = bytesInUse() - before;
        benchmark::DoNotOptimize(copy->card());
        delete copy;
    }
    return cost;
}

void BM_CodeSequenceReadWrite100k(benchmark::State &state)
{
    KelDataset &input = const_cast<KelDataset &>(source());
    const CopyCost baseline = keldataCopy();
    double readTime = 0, writeTime = 0, bytes = 0;
    for (auto _ : state) {
        const double before = bytesInUse();
        auto start = Clock::now();
        auto *codes = new LumConceptCodeSequence();
        const UtCondition read = codes->read(input, "1-n", "3", "Benchmark");
        const double readSeconds = seconds(start);
        bytes = bytesInUse() - before;
        start = Clock::now();
        KelDataset output;
        const UtCondition written = codes->write(output, "1-n", "3", "Benchmark");
        const double writeSeconds = seconds(start);
        if (read.bad() || written.bad() || codes->getNumberOfItems() != ItemCount)
            state.SkipWithError("read or write failed");
        delete codes;
        state.SetIterationTime(readSeconds + writeSeconds);
        readTime += readSeconds;
        writeTime += writeSeconds;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["read_ns_per_item"] = readTime / runs / ItemCount * 1e9;
    state.counters["write_ns_per_item"] = writeTime / runs / ItemCount * 1e9;
    state.counters["ns_per_item"] = (readTime + writeTime) / runs / ItemCount * 1e9;
    state.counters["bytes_per_item"] = bytes / ItemCount;
    state.counters["keldata_copy_ns_per_item"] = baseline.seconds / ItemCount * 1e9;
    state.counters["keldata_copy_bytes_per_item"] = baseline.bytes / ItemCount;
    state.counters["ratio_to_keldata_copy"] = (readTime + writeTime) / runs / baseline.seconds;
}

// An empty item of the code sequence macro (what every item costs before it holds a value).
void BM_EmptyCodeItem(benchmark::State &state)
{
    LumConceptCodeSequence codes;
    double bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        codes.clear();
        const double before = bytesInUse();
        state.ResumeTiming();
        LumConceptCodeSequence::Item *item = nullptr;
        for (int i = 0; i < 1000; ++i)
            codes.addItem(item);
        state.PauseTiming();
        bytes = (bytesInUse() - before) / 1000;
        state.ResumeTiming();
    }
    state.counters["bytes_per_empty_item"] = bytes;
    state.counters["sizeof_item"] = sizeof(LumConceptCodeSequence::Item);
}

} // namespace

BENCHMARK(BM_CodeSequenceReadWrite100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EmptyCodeItem)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
