// Scratch files of a fuzz target: named after the target and the process (libFuzzer may run
// several jobs at once), under TMPDIR, removed when the process ends.
#ifndef KORVID_FUZZ_SCRATCHFILE_H
#define KORVID_FUZZ_SCRATCHFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

class ScratchFile {
public:
    explicit ScratchFile(const std::string &name)
    {
        const char *dir = std::getenv("TMPDIR");
        thePath = std::string(dir && *dir ? dir : "/tmp") + "/" + name + "." + std::to_string(getpid()) + ".dcm";
    }
    ~ScratchFile() { std::remove(thePath.c_str()); }
    ScratchFile(const ScratchFile &) = delete;
    ScratchFile &operator=(const ScratchFile &) = delete;

    const std::string &path() const { return thePath; }

    /// Replaces the file's content with the bytes; false when they cannot all be written.
    bool write(const std::uint8_t *data, std::size_t size) const
    {
        std::FILE *f = std::fopen(thePath.c_str(), "wb");
        if (!f)
            return false;
        const bool written = std::fwrite(data, 1, size, f) == size;
        return std::fclose(f) == 0 && written;
    }

    /// The file's content; empty when it cannot be read.
    std::vector<std::uint8_t> read() const
    {
        std::ifstream in(thePath, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string thePath;
};

#endif
