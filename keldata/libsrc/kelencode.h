// The encoder of KelFileFormat: writes a dataset with a new meta group as a file.
#ifndef KELDATA_KELENCODE_H
#define KELDATA_KELENCODE_H

#include <cstddef>
#include <memory>

#include "keldata/keldset.h"
#include "keldata/kelmeta.h"
#include "keldata/kelxfer.h"

/// Buffered output to a file descriptor: small writes are gathered, large values go out
/// directly. Once a write has failed every later one fails too.
class KelFileSink {
public:
    explicit KelFileSink(int fd);
    KelFileSink(const KelFileSink &) = delete;
    KelFileSink &operator=(const KelFileSink &) = delete;

    /// False when the buffer could not be allocated.
    bool ok() const { return theBuffer != nullptr && !theFailed; }
    bool put(const void *data, std::size_t length);
    /// Writes out what is buffered.
    bool flush();
    /// errno of the failed write (0 when none failed).
    int error() const { return theErrno; }

private:
    bool writeAll(const unsigned char *data, std::size_t length);

    static constexpr std::size_t capacity = std::size_t(1) << 20;
    int theFd;
    std::unique_ptr<unsigned char[]> theBuffer;
    std::size_t theUsed = 0;
    bool theFailed = false;
    int theErrno = 0;
};

/// Writes preamble, "DICM", a new meta group and the dataset in writeXfer: explicit or implicit
/// VR little endian, or the dataset's own encapsulated transfer syntax. readMeta, the meta group
/// the dataset was read with, names the media storage SOP when the dataset does not. Nothing is
/// flushed.
UtCondition kelEncodeFile(const KelDataset &dataset, const KelMetaInfo &readMeta, E_TransferSyntax writeXfer,
                          KelFileSink &sink);

#endif
