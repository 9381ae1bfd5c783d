// The object layer's cost over keldata: a sequence of 100,000 code items read from a dataset
// into LumConceptCodeSequence and written back into a new dataset, against keldata's own deep
// copy of the same dataset (KelDataset copy construction), measured in the same run: each
// iteration times one copy and then one read and write, so that both see the same machine.
//
// Counters: time per item of read, write and both (best iteration); bytes per item held by the
// read sequence (from the allocator's count of bytes in use, mallinfo2); the same for keldata's
// copy; and the ratio of the best read plus write to the best copy (the aim is at most 3).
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

// One keldata copy of the source: its time, and the bytes it holds.
double keldataCopy(double &bytes)
{
    const double before = bytesInUse();
    const auto start = Clock::now();
    auto *copy = new KelDataset(source());
    const double elapsed = seconds(start);
    bytes = bytesInUse() - before;
    benchmark::DoNotOptimize(copy->card());
    delete copy;
    return elapsed;
}

void BM_CodeSequenceReadWrite100k(benchmark::State &state)
{
    KelDataset &input = const_cast<KelDataset &>(source());
    double bestCopy = 1e30, bestRead = 1e30, bestWrite = 1e30, bestBoth = 1e30;
    double bytes = 0, copyBytes = 0;
    for (auto _ : state) {
        bestCopy = std::min(bestCopy, keldataCopy(copyBytes));
        const double before = bytesInUse();
        auto start = Clock::now();
        auto *codes = new LumConceptCodeSequence();
        const UtCondition read = codes->read(input, "1-n", "3", "Benchmark");
        const double readSeconds = seconds(start);
        bytes = bytesInUse() - before;
        start = Clock::now();
        auto *output = new KelDataset();
        const UtCondition written = codes->write(*output, "1-n", "3", "Benchmark");
        const double writeSeconds = seconds(start);
        if (read.bad() || written.bad() || codes->getNumberOfItems() != ItemCount)
            state.SkipWithError("read or write failed");
        delete codes;
        delete output;
        state.SetIterationTime(readSeconds + writeSeconds);
        bestRead = std::min(bestRead, readSeconds);
        bestWrite = std::min(bestWrite, writeSeconds);
        bestBoth = std::min(bestBoth, readSeconds + writeSeconds);
    }
    state.counters["read_ns_per_item"] = bestRead / ItemCount * 1e9;
    state.counters["write_ns_per_item"] = bestWrite / ItemCount * 1e9;
    state.counters["ns_per_item"] = bestBoth / ItemCount * 1e9;
    state.counters["bytes_per_item"] = bytes / ItemCount;
    state.counters["keldata_copy_ns_per_item"] = bestCopy / ItemCount * 1e9;
    state.counters["keldata_copy_bytes_per_item"] = copyBytes / ItemCount;
    state.counters["ratio_to_keldata_copy"] = bestBoth / bestCopy;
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

BENCHMARK(BM_CodeSequenceReadWrite100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_EmptyCodeItem)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
