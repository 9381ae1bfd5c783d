// A 1024 x 1024 x 10 frame 16-bit RT Image (written by the library through LumImageIOD's setters,
// with a rescale slope and intercept) through LumImage. Reported:
// - BM_ImageLoadAndRender: LumImage::loadFile, setWindow and getOutputData of every frame,
//   against pydicom + numpy doing the same in the same run (dcmread, pixel_array,
//   apply_modality_lut, apply_voi_lut and scaling to 8 bits of every frame), best of 3 runs of
//   /usr/bin/python3 (pydicom_over_ours, aim >= 3; 0 when pydicom is not there);
// - BM_ImageRenderFrames: setWindow and getOutputData of every frame of a loaded image, per
//   output pixel (ns_per_pixel, aim < 2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <keldata/keldata.h>
#include <plexra/plexra.h>

#include "benchutil.h"

namespace {

using namespace benchutil;

constexpr unsigned short Rows = 1024, Columns = 1024;
constexpr int Frames = 10;
constexpr long FramePixels = static_cast<long>(Rows) * Columns;
constexpr long TotalPixels = FramePixels * Frames;
constexpr double Centre = 22000.0, Width = 36000.0;

// The image, written once by the library; empty on failure.
const std::string &imageFile()
{
    static const std::string path = [] {
        LumImageIOD image;
        image.setStudyInstanceUID("2.25.5812", true);
        image.setModality("RTIMAGE", true);
        image.setSeriesInstanceUID("2.25.5813", true);
        image.setSOPInstanceUID("2.25.5814", true);
        image.setRows(Rows, 0);
        image.setColumns(Columns, 0);
        image.setSamplesPerPixel(1, 0);
        image.setPhotometricInterpretation("MONOCHROME2", true);
        image.setBitsAllocated(16, 0);
        image.setBitsStored(16, 0);
        image.setHighBit(15, 0);
        image.setPixelRepresentation(0, 0);
        image.setRTImageLabel("BENCH", true);
        image.setImageType("ORIGINAL\\PRIMARY\\PORTAL", true);
        image.setRTImagePlane("NORMAL", true);
        image.setNumberOfFrames(std::to_string(Frames), true);
        image.setFrameIncrementPointer("(3002,0032)", true);
        image.setRescaleSlope("1", true);
        image.setRescaleIntercept("-1000", true);
        image.setRescaleType("US", true);
        std::vector<unsigned short> words(static_cast<std::size_t>(TotalPixels));
        std::uint32_t noise = 271828;
        for (std::size_t i = 0; i < words.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            const std::size_t x = i % Columns, y = (i / Columns) % Rows;
            words[i] = static_cast<unsigned short>(x * 30 + y * 25 + (noise >> 25));
        }
        const std::string p = benchPath("image.dcm");
        const bool good =
            image.getPixelData().putUint16Array(words.data(), static_cast<unsigned long>(words.size())).good() &&
            saveObject(image, p);
        return good ? p : std::string();
    }();
    return path;
}

// setWindow and getOutputData of every frame; the pixels rendered, -1 on a failure.
long renderFrames(LumImage &image, UtVector<unsigned char> &out)
{
    if (image.setWindow(Centre, Width).bad())
        return -1;
    long pixels = 0;
    for (unsigned long frame = 0; frame < image.getFrameCount(); ++frame) {
        if (image.getOutputData(out, frame).bad())
            return -1;
        benchmark::DoNotOptimize(out.data());
        pixels += static_cast<long>(out.size());
    }
    return pixels;
}

long loadAndRender(const std::string &path)
{
    LumImage image;
    if (image.loadFile(path.c_str()).bad())
        return -1;
    UtVector<unsigned char> out;
    return renderFrames(image, out);
}

// pydicom + numpy's best of 3 for the same work.
double pydicomSeconds(const std::string &path)
{
    const std::string work =
        "    import numpy as np\n"
        "    from pydicom.pixel_data_handlers.util import apply_modality_lut, apply_voi_lut\n"
        "    ds.WindowCenter, ds.WindowWidth = " + std::to_string(Centre) + ", " + std::to_string(Width) + "\n"
        "    low = float(ds.RescaleIntercept)\n"
        "    high = (2 ** ds.BitsStored - 1) * float(ds.RescaleSlope) + low\n"
        "    for frame in ds.pixel_array:\n"
        "        voi = apply_voi_lut(apply_modality_lut(frame, ds), ds, index=0)\n"
        "        count += np.rint((voi - low) * (255.0 / (high - low))).astype(np.uint8).size\n";
    return benchutil::pydicomSeconds("image_pydicom.py", work.c_str(), path, TotalPixels);
}

void BM_ImageLoadAndRender(benchmark::State &state)
{
    const std::string &path = imageFile();
    if (path.empty() || loadAndRender(path) != TotalPixels) {
        state.SkipWithError("cannot write or render the image");
        return;
    }
    const double pydicom = pydicomSeconds(path);
    const double best = bestIterations(state, [&] { benchmark::DoNotOptimize(loadAndRender(path)); });
    state.counters["best_ms"] = best * 1e3;
    state.counters["pydicom_ms"] = pydicom * 1e3;
    state.counters["pydicom_over_ours"] = pydicom / best;
    state.counters["ns_per_pixel"] = best * 1e9 / TotalPixels;
}

void BM_ImageRenderFrames(benchmark::State &state)
{
    LumImage image;
    UtVector<unsigned char> out;
    if (imageFile().empty() || image.loadFile(imageFile().c_str()).bad() || renderFrames(image, out) != TotalPixels) {
        state.SkipWithError("cannot load or render the image");
        return;
    }
    const double best = bestIterations(state, [&] { benchmark::DoNotOptimize(renderFrames(image, out)); });
    state.counters["best_ms"] = best * 1e3;
    state.counters["ns_per_pixel"] = best * 1e9 / TotalPixels;
}

} // namespace

BENCHMARK(BM_ImageLoadAndRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ImageRenderFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
