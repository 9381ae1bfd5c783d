// KelFileFormat: loading a whole file as one mapping (or buffer) and saving through a temporary file.
#include "keldata/kelfilefo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "keldata/kelerror.h"
#include "kelencode.h"
#include "kelparse.h"

namespace {

UtCondition fileError(const UtConditionConst &base, const UtFilename &name, int err)
{
    return makeUtCondition(base.module(), base.code(), base.status(),
                           UtString(base.text()) + ": " + name.getString() + ": " + std::strerror(err));
}

/// Reads from fd until end of file; size is what fstat told (0 when unknown). Grows the buffer
/// for files whose size is not known beforehand.
UtCondition readAll(int fd, std::size_t size, KelBuffer *&buffer, std::size_t &length)
{
    buffer = nullptr;
    length = 0;
    std::size_t capacity = size ? size : 64 << 10;
    if (capacity > KelValue::maxLength)
        return EC_MemoryExhausted;
    buffer = KelBuffer::create(capacity);
    if (!buffer)
        return EC_MemoryExhausted;
    for (;;) {
        if (length == capacity) {
            if (size)
                break; // the size fstat reported has been read
            if (capacity >= KelValue::maxLength)
                return EC_MemoryExhausted;
            const std::size_t grown = std::min<std::size_t>(KelValue::maxLength, capacity * 2);
            KelBuffer *bigger = KelBuffer::create(grown);
            if (!bigger)
                return EC_MemoryExhausted;
            std::memcpy(bigger->bytes(), buffer->bytes(), length);
            buffer->unref();
            buffer = bigger;
            capacity = grown;
        }
        const ssize_t n = ::read(fd, buffer->bytes() + length, std::min<std::size_t>(capacity - length, 1u << 30));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return EC_CouldNotReadFile;
        }
        if (n == 0)
            break;
        length += static_cast<std::size_t>(n);
    }
    return EC_Normal;
}

std::atomic<unsigned> gTempCounter{0};

} // namespace

KelFileFormat::KelFileFormat() = default;

KelFileFormat::~KelFileFormat() = default;

void KelFileFormat::clear()
{
    theMetaInfo.clear();
    theDataset.clear();
    theDataset.setOriginalXfer(EXS_Unknown);
    theDataset.setOriginalXferUID(UtString());
}

UtCondition KelFileFormat::loadFile(const UtFilename &fileName, E_TransferSyntax readXfer,
                                    E_GrpLenEncoding groupLength, std::uint32_t,
                                    E_FileReadMode readMode)
{
    clear();
    if (fileName.isEmpty())
        return EC_InvalidFilename;
    const int fd = ::open(fileName.getCharPointer(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return fileError(EC_CouldNotOpenFile, fileName, errno);
    struct stat st;
    std::memset(&st, 0, sizeof st);
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fileError(EC_CouldNotReadFile, fileName, err);
    }
    // A regular file is mapped; what cannot be mapped (pipes, files whose size is not told,
    // file systems without mappings) is read into a buffer.
    std::size_t size = 0;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (static_cast<unsigned long long>(st.st_size) > KelValue::maxLength) {
            ::close(fd);
            return EC_MemoryExhausted;
        }
        size = static_cast<std::size_t>(st.st_size);
    }
    KelBuffer *buffer = size ? KelBuffer::mapFile(fd, size) : nullptr;
    std::size_t length = size;
    UtCondition result = EC_Normal;
    if (!buffer) {
        result = readAll(fd, size, buffer, length);
        const int readErrno = errno;
        if (result.bad()) {
            ::close(fd);
            if (buffer)
                buffer->unref();
            return result == EC_CouldNotReadFile ? fileError(EC_CouldNotReadFile, fileName, readErrno) : result;
        }
    }
    ::close(fd);
    result = kelDecodeFile(buffer, length, readXfer, groupLength, readMode, theMetaInfo, theDataset);
    buffer->unref();
    if (result.bad())
        clear();
    return result;
}

UtCondition KelFileFormat::loadBuffer(const void *data, std::size_t length, E_TransferSyntax readXfer,
                                      E_GrpLenEncoding groupLength, E_FileReadMode readMode)
{
    clear();
    if (!data && length)
        return EC_IllegalParameter;
    if (length == 0)
        return EC_NotDicom;
    if (length > KelValue::maxLength)
        return EC_MemoryExhausted;
    KelBuffer *buffer = KelBuffer::create(length);
    if (!buffer)
        return EC_MemoryExhausted;
    std::memcpy(buffer->bytes(), data, length);
    const UtCondition result = kelDecodeFile(buffer, length, readXfer, groupLength, readMode,
                                             theMetaInfo, theDataset);
    buffer->unref();
    if (result.bad())
        clear();
    return result;
}

UtCondition KelFileFormat::saveFile(const UtFilename &fileName, E_TransferSyntax writeXfer)
{
    if (fileName.isEmpty())
        return EC_InvalidFilename;
    // Written next to the target and renamed over it, so that a failed save leaves the
    // target as it was.
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        try {
            temp = fileName.getString() + ".tmp" + std::to_string(::getpid()) + "-" +
                   std::to_string(gTempCounter.fetch_add(1));
        } catch (...) {
            return EC_MemoryExhausted;
        }
        // A name left behind by an earlier process is skipped for the next one.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return fileError(EC_CouldNotWriteFile, fileName, errno);
    UtCondition result = EC_Normal;
    int err = 0;
    {
        KelFileSink sink(fd);
        result = kelEncodeFile(theDataset, writeXfer, sink);
        if (result.good() && !sink.flush())
            result = EC_CouldNotWriteFile;
        if (result == EC_CouldNotWriteFile)
            err = sink.error();
    }
    if (::close(fd) != 0 && result.good()) {
        result = EC_CouldNotWriteFile;
        err = errno;
    }
    if (result.good() && ::rename(temp.c_str(), fileName.getCharPointer()) != 0) {
        result = EC_CouldNotWriteFile;
        err = errno;
    }
    if (result.bad()) {
        ::unlink(temp.c_str());
        if (result == EC_CouldNotWriteFile && err)
            return fileError(EC_CouldNotWriteFile, fileName, err);
    }
    return result;
}
