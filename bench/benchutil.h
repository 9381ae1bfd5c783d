// What the object benchmarks share: where they put their files, timing, pydicom's time for the
// same work, and the peak memory of the work measured in a fresh process of the benchmark.
#ifndef KORVID_BENCH_BENCHUTIL_H
#define KORVID_BENCH_BENCHUTIL_H

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

namespace benchutil {

using Clock = std::chrono::steady_clock;

inline std::string benchPath(const char *name)
{
    const char *dir = std::getenv("TMPDIR");
    return std::string(dir ? dir : "/tmp") + "/korvid_bench_" + name;
}

inline double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Runs the Python script (saved as scriptName) with /usr/bin/python3 on the file; the script
/// prints its best time in seconds and the count of what it read. The best time when the count
/// is the expected one, else 0.
inline double pythonSeconds(const char *scriptName, const char *script, const std::string &path, long expected)
{
    const std::string saved = benchPath(scriptName);
    if (FILE *f = std::fopen(saved.c_str(), "w")) {
        std::fputs(script, f);
        std::fclose(f);
    }
    FILE *run = ::popen(("/usr/bin/python3 " + saved + " " + path + " 2>/dev/null").c_str(), "r");
    if (!run)
        return 0;
    double best = 0;
    long count = 0;
    const int read = std::fscanf(run, "%lf %ld", &best, &count);
    ::pclose(run);
    return read == 2 && count == expected ? best : 0;
}

inline long maxResidentKiB()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

/// Runs this program again as "--peak MODE FILE" and returns the growth of its maximum resident
/// set in bytes (0 on a failure); see peakMain.
inline double peakBytes(const char *mode, const std::string &path)
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return 0;
    self[n] = '\0';
    FILE *run = ::popen((std::string(self) + " --peak " + mode + " " + path).c_str(), "r");
    if (!run)
        return 0;
    long kib = 0;
    const int read = std::fscanf(run, "%ld", &kib);
    ::pclose(run);
    return read == 1 ? kib * 1024.0 : 0;
}

inline double fileBytes(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<double>(info.st_size) : 0;
}

/// The child side of peakBytes: with "--peak walk|bare FILE", runs walk or bare on the file,
/// prints the growth of the maximum resident set in KiB and sets status (1 on a failure);
/// returns false for any other command line.
template <class Walk, class Bare>
bool peakMain(int argc, char **argv, Walk walk, Bare bare, int &status)
{
    if (argc != 4 || std::strcmp(argv[1], "--peak") != 0)
        return false;
    const long before = maxResidentKiB();
    const long result = std::strcmp(argv[2], "walk") == 0 ? walk(argv[3]) : bare(argv[3]);
    status = result < 0 ? 1 : 0;
    if (result >= 0)
        std::printf("%ld\n", maxResidentKiB() - before);
    return true;
}

/// The measurement of a load and walk over the file: walk(path) must read expected values;
/// bare(path) is keldata's bare load of the same file, run beside every iteration; pydicom is
/// pydicom's best time for the same work (0 when it is not there). Sets the counters: best_ms,
/// keldata_load_ms, ratio_to_keldata_load, pydicom_ms, pydicom_over_ours, file_MB, peak_MB,
/// peak_over_file and keldata_peak_over_file.
template <class Walk, class Bare>
void measureLoadAndWalk(benchmark::State &state, const std::string &path, long expected, Walk walk, Bare bare,
                        double pydicom)
{
    if (path.empty()) {
        state.SkipWithError("cannot write the file");
        return;
    }
    if (walk(path) != expected) {
        state.SkipWithError("the walk does not read every value");
        return;
    }
    const double file = fileBytes(path);
    const double peak = peakBytes("walk", path);
    const double keldataPeak = peakBytes("bare", path);

    // The bare load runs beside each iteration, so that both see the same machine.
    double best = 1e30;
    double keldata = 1e30;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(bare(path));
        keldata = std::min(keldata, seconds(start));
        const auto walkStart = Clock::now();
        benchmark::DoNotOptimize(walk(path));
        const double elapsed = seconds(walkStart);
        state.SetIterationTime(elapsed);
        best = std::min(best, elapsed);
    }
    state.counters["best_ms"] = best * 1e3;
    state.counters["keldata_load_ms"] = keldata * 1e3;
    state.counters["ratio_to_keldata_load"] = best / keldata;
    state.counters["pydicom_ms"] = pydicom * 1e3;
    state.counters["pydicom_over_ours"] = pydicom / best;
    state.counters["file_MB"] = file / 1e6;
    state.counters["peak_MB"] = peak / 1e6;
    state.counters["peak_over_file"] = file > 0 ? peak / file : 0;
    state.counters["keldata_peak_over_file"] = file > 0 ? keldataPeak / file : 0;
}

} // namespace benchutil

#endif
