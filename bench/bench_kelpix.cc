// Rendering a 1024 x 1024 x 10 frame 16-bit image with DicomImage, a window set (a file
// written by keldata, rescale slope and intercept in it). Reported:
// - BM_KelpixRenderFrames: setWindow then getOutputData of every frame, per output pixel
//   (ns_per_pixel, aim < 2), against a plain pass over the same pixels run beside it that
//   writes each word's high byte (render_over_stream: how near memory speed the rendering is);
// - BM_KelpixLoadAndRender: loadFile, the DicomImage, setWindow and getOutputData of every
//   frame, against pydicom + numpy doing the same (dcmread, pixel_array, apply_modality_lut,
//   apply_voi_lut and scaling to 8 bits of every frame), best of 3 runs of /usr/bin/python3
//   in the same run (pydicom_over_ours, aim >= 3; 0 when pydicom is not there).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <kelpix/kelpix.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr unsigned short Rows = 1024, Columns = 1024;
constexpr int Frames = 10;
// One frame is 1,048,576 pixels, so the ten frames hold 10,485,760 words, or 20,971,520 bytes of
// pixel data.
constexpr unsigned long FramePixels = static_cast<unsigned long>(Rows) * Columns;
// In rescaled values the window runs from about 9000 to 39000. The image spans -1000 to at most
// 60635 after its intercept, so rendering meets the ramp as well as both clipped ends.
constexpr double Centre = 24000.0, Width = 30000.0;

std::string benchPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/korvid_bench_" + name;
}

double seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The image file, written once by keldata; empty on failure.
const std::string &imageFile()
{
    // The static initialiser runs on the first call only. A failure is remembered too: later calls
    // return the same empty path and do not try again. Both benchmarks call this before their
    // timed loops, so writing the file is never timed.
    static const std::string path = [] {
        const std::string p = benchPath("kelpix_image.dcm");
        KelFileFormat file;
        KelDataset &ds = *file.getDataset();
        std::vector<unsigned short> words(FramePixels * Frames);
        // The fixed seed gives the same pixels in every run; the 32-bit arithmetic is meant to
        // wrap.
        std::uint32_t noise = 12345;
        for (std::size_t i = 0; i < words.size(); ++i) {
            noise = noise * 1664525u + 1013904223u;
            // i counts through all frames, and the modulo restarts y at each one: i = 1,049,601
            // gives x = 1, y = 1 in the second frame. Frames share the gradient and differ only in
            // the noise.
            const std::size_t x = i % Columns, y = (i / Columns) % Rows;
            // The shift keeps the top byte of the noise, 0 to 255. The largest possible word is
            // 1023 * 40 + 1023 * 20 + 255 = 61635, which fits 16 bits, so the cast drops nothing.
            words[i] = static_cast<unsigned short>(x * 40 + y * 20 + (noise >> 24));
        }
        // The chain stops at the first failure, so the file is saved only if every element went
        // in. Pixels are declared as unsigned with all 16 bits stored, since words above 32767
        // would otherwise read as negative. With slope 1 and intercept -1000, a stored 25000
        // becomes 24000, the window centre.
        const bool good =
            ds.putAndInsertString(KelTagKey(0x0008, 0x0016), "1.2.840.10008.5.1.4.1.1.481.1").good() &&
            ds.putAndInsertString(KelTagKey(0x0008, 0x0018), "2.25.31415926").good() &&
            ds.putAndInsertUint16(KelTagKey(0x0028, 0x0002), 1).good() &&
            ds.putAndInsertString(KelTagKey(0x0028, 0x0004), "MONOCHROME2").good() &&
            ds.putAndInsertString(KelTagKey(0x0028, 0x0008), std::to_string(Frames).c_str()).good() &&
            ds.putAndInsertUint16(KelTagKey(0x0028, 0x0010), Rows).good() &&
            ds.putAndInsertUint16(KelTagKey(0x0028, 0x0011), Columns).good() &&
            ds.putAndInsertUint16(KelTagKey(0x0028, 0x0100), 16).good() &&
            ds.putAndInsertUint16(KelTagKey(0x0028, 0x0101), 16).good() &&
            ds.putAndInsertUint16(KelTagKey(0x0028, 0x0102), 15).good() &&
            ds.putAndInsertUint16(KelTagKey(0x0028, 0x0103), 0).good() &&
            ds.putAndInsertString(KelTagKey(0x0028, 0x1052), "-1000").good() &&
            ds.putAndInsertString(KelTagKey(0x0028, 0x1053), "1").good() &&
            ds.putAndInsertUint16Array(KelTagKey(0x7FE0, 0x0010), words.data(), words.size()).good() &&
            file.saveFile(p.c_str()).good();
        return good ? p : std::string();
    }();
    return path;
}

// Renders every frame with the window; the sum of the levels (so nothing is optimised away).
unsigned long renderFrames(DicomImage &image, std::vector<unsigned char> &out)
{
    // The window is set once and holds for all frames below; its cost is part of the measured
    // time.
    if (image.setWindow(Centre, Width) == 0)
        return 0;
    unsigned long sum = 0;
    for (unsigned long f = 0; f < image.getFrameCount(); ++f) {
        if (image.getOutputData(out.data(), out.size(), 8, f, 0) == 0)
            return 0;
        // One byte per frame, at a shifting position, is enough to make the output count as used:
        // frame 3 reads out[23757] of a 1,048,576-byte buffer. The modulo needs a non-empty
        // buffer.
        sum += out[f * 7919 % out.size()];
    }
    // The added 1 keeps success apart from the 0 of a failure, even when every sampled level is
    // black.
    return sum + 1;
}

// The plain pass: every word's high byte, frame by frame, from the same bytes.
unsigned long streamFrames(const unsigned char *pixels, std::vector<unsigned char> &out)
{
    for (int f = 0; f < Frames; ++f) {
        const unsigned char *src = pixels + static_cast<std::size_t>(f) * FramePixels * 2;
        // The words are little-endian, so the high byte is the second of each pair: pixel 3 is
        // taken from src[7].
        for (unsigned long i = 0; i < FramePixels; ++i)
            out[i] = src[2 * i + 1];
        // Each frame overwrites the last one's output. These two calls make the compiler treat the
        // buffer as read, so it cannot drop the earlier frames' writes.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    return out[0];
}

void BM_KelpixRenderFrames(benchmark::State &state)
{
    KelFileFormat file;
    if (imageFile().empty() || file.loadFile(imageFile().c_str()).bad()) {
        state.SkipWithError("cannot write or load the image");
        return;
    }
    DicomImage image(&file);
    KelElement *pixels = nullptr;
    // The frame count must match the constant, because streamFrames steps through Frames frames of
    // raw bytes and the per-pixel figures divide by it.
    if (image.getStatus() != EI_Normal || image.getFrameCount() != Frames ||
        file.getDataset()->findAndGetElement(KelTagKey(0x7FE0, 0x0010), pixels).bad()) {
        state.SkipWithError("the image does not render");
        return;
    }
    // Allocated once outside the loop and shared by both passes, so neither time includes the
    // allocation.
    std::vector<unsigned char> out(image.getOutputDataSize(8));
    double best = 1e30, stream = 1e30;
    for (auto _ : state) {
        // The plain pass runs inside every iteration to see the same machine conditions, but its
        // time goes only into stream; SetIterationTime reports the rendering alone.
        const auto plain = Clock::now();
        benchmark::DoNotOptimize(streamFrames(pixels->getValue().data(), out));
        stream = std::min(stream, seconds(plain));
        const auto start = Clock::now();
        benchmark::DoNotOptimize(renderFrames(image, out));
        const double elapsed = seconds(start);
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    const double pixelsRendered = static_cast<double>(FramePixels) * Frames;
    state.counters["best_ms"] = best * 1e3;
    // For example, a best of 0.01 s over 10,485,760 pixels is about 0.95 ns per pixel.
    state.counters["ns_per_pixel"] = best * 1e9 / pixelsRendered;
    state.counters["stream_ns_per_pixel"] = stream * 1e9 / pixelsRendered;
    state.counters["render_over_stream"] = best / stream;
}

// pydicom + numpy's best of 3 for the same work; 0 when it fails.
double pydicomSeconds(const std::string &path)
{
    const std::string script = benchPath("kelpix_pydicom.py");
    if (FILE *f = std::fopen(script.c_str(), "w")) {
        // The text is a printf format, so its only % signs are the two for the window. The script
        // sets the window itself because the image file carries none. ylo and yhi come to -1000
        // and 64535, the range apply_voi_lut maps onto, which is then scaled to 0..255.
        std::fprintf(f,
                     "import sys, time\n"
                     "import numpy as np, pydicom\n"
                     "from pydicom.pixel_data_handlers.util import apply_modality_lut, apply_voi_lut\n"
                     "best = None\n"
                     "for run in range(3):\n"
                     "    start = time.perf_counter()\n"
                     "    ds = pydicom.dcmread(sys.argv[1])\n"
                     "    ds.WindowCenter, ds.WindowWidth = %.1f, %.1f\n"
                     "    slope, intercept = float(ds.RescaleSlope), float(ds.RescaleIntercept)\n"
                     "    ylo, yhi = intercept, (2 ** ds.BitsStored - 1) * slope + intercept\n"
                     "    frames = ds.pixel_array\n"
                     "    pixels = 0\n"
                     "    for frame in frames:\n"
                     "        voi = apply_voi_lut(apply_modality_lut(frame, ds), ds, index=0)\n"
                     "        out = np.rint((voi - ylo) * (255.0 / (yhi - ylo))).astype(np.uint8)\n"
                     "        pixels += out.size\n"
                     "    elapsed = time.perf_counter() - start\n"
                     "    best = elapsed if best is None else min(best, elapsed)\n"
                     "print(best, pixels)\n",
                     Centre, Width);
        std::fclose(f);
    }
    // popen succeeds once the shell starts, even if Python or pydicom is absent; that case shows
    // up below as missing output.
    FILE *run = ::popen(("/usr/bin/python3 " + script + " " + path + " 2>/dev/null").c_str(), "r");
    if (!run)
        return 0;
    double best = 0;
    unsigned long pixels = 0;
    const int read = std::fscanf(run, "%lf %lu", &best, &pixels);
    ::pclose(run);
    // Both numbers must be read, and the pixel count must be 10,485,760, so a run that skipped
    // frames is not taken as a result.
    return read == 2 && pixels == FramePixels * Frames ? best : 0;
}

unsigned long loadAndRender(const std::string &path)
{
    KelFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return 0;
    DicomImage image(&file);
    std::vector<unsigned char> out(image.getOutputDataSize(8));
    // An empty buffer is turned away here because renderFrames takes a remainder by its size.
    return out.empty() ? 0 : renderFrames(image, out);
}

void BM_KelpixLoadAndRender(benchmark::State &state)
{
    const std::string &path = imageFile();
    // This untimed call proves that loading and rendering work before the slower Python runs
    // start, so the loop can ignore the result.
    if (path.empty() || loadAndRender(path) == 0) {
        state.SkipWithError("cannot write or render the image");
        return;
    }
    const double pydicom = pydicomSeconds(path);
    double best = 1e30;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(loadAndRender(path));
        const double elapsed = seconds(start);
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["pydicom_ms"] = pydicom * 1e3;
    // A pydicom time of 0 gives a ratio of 0, which marks the comparison as not made.
    state.counters["pydicom_over_ours"] = pydicom / best;
}

} // namespace

// UseManualTime makes the framework take the times given to SetIterationTime; without it the plain
// pass would be counted too.
BENCHMARK(BM_KelpixRenderFrames)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_KelpixLoadAndRender)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

BENCHMARK_MAIN();
