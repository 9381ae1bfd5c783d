// Building a value one position at a time: one ion control point's scan spot map of 10^3, 10^4
// and 10^5 spots set through the per-position setters of LumIonControlPointSequence items (an x
// and a y position, then the weight, per spot), against the same puts on two bare keldata FL
// elements in the same run. Each iteration times the item's puts and then the elements' puts on
// fresh objects, so that both see the same machine.
//
// Counters: time per put through the item and through the bare elements (best iteration), and
// their ratio. Building is linear when the time per put stays flat from size to size (the aim:
// flat, under 50 ns a put).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include <plexra/plexra.h>

#include "benchutil.h"

namespace {

const KelTag PositionMapTag(KelTagKey(0x300A, 0x0394), KelVR(EVR_FL));
const KelTag WeightsTag(KelTagKey(0x300A, 0x0396), KelVR(EVR_FL));

float position(long i)
{
    return static_cast<float>(i % 401) * 0.5f - 100.0f;
}

float weight(long i)
{
    return static_cast<float>(i % 97) * 0.01f;
}

// The spot map, put by put: an x and a y position, then the weight, per spot; false on a
// failed put.
template <class PutPosition, class PutWeight>
bool buildSpotMap(long spots, PutPosition putPosition, PutWeight putWeight)
{
    bool good = true;
    for (long i = 0; i < spots; ++i) {
        const unsigned long pos = static_cast<unsigned long>(i);
        good &= putPosition(position(2 * i), 2 * pos).good();
        good &= putPosition(position(2 * i + 1), 2 * pos + 1).good();
        good &= putWeight(weight(i), pos).good();
    }
    return good;
}

// The last spot's values read back through the item, as they were put.
bool lastSpotRight(const LumIonControlPointSequence::Item &item, long spots)
{
    const unsigned long last = static_cast<unsigned long>(spots - 1);
    float x = 0, y = 0, w = 0;
    return item.getScanSpotPositionMap(x, 2 * last).good() && item.getScanSpotPositionMap(y, 2 * last + 1).good() &&
           item.getScanSpotMetersetWeights(w, last).good() && x == position(2 * (spots - 1)) &&
           y == position(2 * (spots - 1) + 1) && w == weight(spots - 1);
}

void BM_SpotMapPuts(benchmark::State &state)
{
    const long spots = state.range(0);
    const double puts = 3.0 * static_cast<double>(spots);
    double bestItem = 1e30, bestElements = 1e30;
    for (auto _ : state) {
        auto item = std::make_unique<LumIonControlPointSequence::Item>();
        auto positions = std::make_unique<KelFloatingPointSingle>(PositionMapTag);
        auto weights = std::make_unique<KelFloatingPointSingle>(WeightsTag);
        bool built = false;
        const double itemSeconds = benchutil::timeOf([&] {
            built = buildSpotMap(
                spots, [&](float v, unsigned long pos) { return item->setScanSpotPositionMap(v, pos); },
                [&](float v, unsigned long pos) { return item->setScanSpotMetersetWeights(v, pos); });
        });
        const double elementSeconds = benchutil::timeOf([&] {
            built &= buildSpotMap(
                spots, [&](float v, unsigned long pos) { return positions->putFloat32(v, pos); },
                [&](float v, unsigned long pos) { return weights->putFloat32(v, pos); });
        });
        if (!built || !lastSpotRight(*item, spots) || positions->card() != 2 * static_cast<unsigned long>(spots))
            state.SkipWithError("a put failed");
        state.SetIterationTime(itemSeconds);
        bestItem = std::min(bestItem, itemSeconds);
        bestElements = std::min(bestElements, elementSeconds);
    }
    state.counters["ns_per_put"] = bestItem / puts * 1e9;
    state.counters["element_ns_per_put"] = bestElements / puts * 1e9;
    state.counters["ratio_to_element"] = bestItem / bestElements;
}

} // namespace

BENCHMARK(BM_SpotMapPuts)->Arg(1000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpotMapPuts)->Arg(10000)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpotMapPuts)->Arg(100000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
