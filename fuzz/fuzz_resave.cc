// libFuzzer target: what loads saves, and what is saved loads back as it was. The input is
// loaded as found; where it loads, it is saved in explicit and in implicit VR little endian.
// A save that returns EC_Normal must give a file that loads again, and saving what was loaded
// of it, in the same encoding, must write the same bytes. A save may fail (encapsulated pixel
// data, a value the encoding cannot hold), as long as it says so. A broken round trip aborts
// with a message naming the encoding and the step, so that libFuzzer keeps the input; its
// saves stay behind in TMPDIR for a look. The seeds (fuzz/corpus_resave) are written by
// make_corpus_resave.py.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <keldata/keldata.h>

#include "scratchfile.h"

namespace {

// The first save of the input and the save of what was loaded of it.
struct Saves {
    ScratchFile first{"fuzz_resave.first"};
    ScratchFile second{"fuzz_resave.second"};
};

const Saves &saves()
{
    static const Saves files;
    return files;
}

struct Encoding {
    E_TransferSyntax xfer;
    const char *name;
};

[[noreturn]] void fail(const Encoding &encoding, const char *what, const UtCondition &condition)
{
    std::fprintf(stderr, "fuzz_resave: %s save returned EC_Normal, but %s: %s (the save is kept as %s)\n",
                 encoding.name, what, condition.text(), saves().first.path().c_str());
    std::abort();
}

[[noreturn]] void failDiffering(const Encoding &encoding, const std::vector<std::uint8_t> &first,
                                const std::vector<std::uint8_t> &second)
{
    const auto where = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    std::fprintf(stderr,
                 "fuzz_resave: %s save of the reloaded file differs from the first save: %zu and %zu bytes, "
                 "first difference at offset %zu (the saves are kept as %s and %s)\n",
                 encoding.name, first.size(), second.size(), static_cast<std::size_t>(where.first - first.begin()),
                 saves().first.path().c_str(), saves().second.path().c_str());
    std::abort();
}

void roundTrip(KelFileFormat &loaded, const Encoding &encoding)
{
    if (loaded.saveFile(saves().first.path(), encoding.xfer).bad())
        return;
    KelFileFormat reloaded;
    UtCondition result = reloaded.loadFile(saves().first.path());
    if (result.bad())
        fail(encoding, "its file does not load again", result);
    result = reloaded.saveFile(saves().second.path(), encoding.xfer);
    if (result.bad())
        fail(encoding, "what was loaded of its file does not save", result);
    const std::vector<std::uint8_t> first = saves().first.read(), second = saves().second.read();
    if (first != second)
        failDiffering(encoding, first, second);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    KelFileFormat file;
    if (file.loadBuffer(data, size).bad())
        return 0;
    roundTrip(file, {EXS_LittleEndianExplicit, "explicit VR little endian"});
    roundTrip(file, {EXS_LittleEndianImplicit, "implicit VR little endian"});
    return 0;
}
