// KelFileFormat: loading a whole file as one mapping (or buffer) and saving through a temporary file.
#include "keldata/kelfilefo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "keldata/kelerror.h"
#include "kelencode.h"
#include "kelparse.h"

namespace {

/// The condition with the file name and the system's reason in its text; without them when
/// memory runs out composing the text.
UtCondition fileError(const UtConditionConst &base, const UtFilename &name, int err)
{
    try {
        return makeUtCondition(base.module(), base.code(), base.status(),
                               UtString(base.text()) + ": " + name.getString() + ": " + std::strerror(err));
    } catch (const std::bad_alloc &) {
        return base;
    }
}

/// Decodes the loaded bytes into the meta group and the dataset and drops the caller's reference
/// to the buffer on every path; memory running out midway is EC_MemoryExhausted.
UtCondition decodeBuffer(KelBuffer *buffer, std::size_t length, E_TransferSyntax readXfer,
                         E_GrpLenEncoding groupLength, E_FileReadMode readMode, KelMetaInfo &metaInfo,
                         KelDataset &dataset)
{
    const KelBufferRef reference(buffer);
    try {
        return kelDecodeFile(buffer, length, readXfer, groupLength, readMode, metaInfo, dataset);
    } catch (const std::bad_alloc &) {
        return EC_MemoryExhausted;
    }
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

/// Follows name through its symbolic links to the file a save replaces, which need not exist
/// yet (a dangling link names the file to make). False with err set when a link cannot be
/// read or the chain does not end.
bool resolveLinks(const std::string &name, std::string &target, int &err)
{
    target = name;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT)
                return true;
            err = errno;
            return false;
        }
        if (!S_ISLNK(st.st_mode))
            return true;
        if (hops == 40) {
            err = ELOOP;
            return false;
        }
        char link[PATH_MAX];
        const ssize_t n = ::readlink(target.c_str(), link, sizeof link);
        if (n < 0 || static_cast<std::size_t>(n) == sizeof link) {
            err = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        // A relative link is relative to the directory that holds it.
        const std::string::size_type slash = target.rfind('/');
        if (link[0] == '/' || slash == std::string::npos)
            target.assign(link, static_cast<std::size_t>(n));
        else
            target = target.substr(0, slash + 1).append(link, static_cast<std::size_t>(n));
    }
}

std::atomic<std::uint64_t> gTempCounter{0};

/// Creates a new file with a short random name (".kel" and ten letters or digits) in dir
/// (empty: the current directory): a long target name leaves room for it. -1 with err set
/// on failure (err 0 when memory ran out).
int createTemporary(const std::string &dir, mode_t mode, std::string &temp, int &err)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    err = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::uint64_t bits = 0;
        if (::getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits))
            bits = static_cast<std::uint64_t>(::getpid()) << 32 ^ static_cast<std::uint64_t>(::time(nullptr));
        bits ^= gTempCounter.fetch_add(1) * 0x9E3779B97F4A7C15u;
        char suffix[10];
        for (char &c : suffix) {
            c = digits[bits % 36];
            bits /= 36;
        }
        try {
            temp = dir + ".kel" + std::string(suffix, sizeof suffix);
        } catch (...) {
            return -1;
        }
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) // a name taken is skipped for the next one
            break;
    }
    err = errno;
    return -1;
}

/// Gives the new file the permission bits, owner and group of the file it replaces. Where the
/// group cannot be kept, the group bits are cleared: the file's new group was never granted them.
bool keepMode(int fd, const struct stat &old)
{
    mode_t mode = old.st_mode & 07777;
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return false;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
        ::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0)
        mode &= ~static_cast<mode_t>(070);
    return ::fchmod(fd, mode) == 0;
}

/// Flushes a directory's entries to disk. A directory that cannot be opened for reading, or a
/// file system that cannot flush one, is let be; a failed flush is reported.
bool syncDirectory(const std::string &dir, int &err)
{
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool synced = true;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        synced = false;
        err = errno;
    }
    ::close(fd);
    return synced;
}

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
    result = decodeBuffer(buffer, length, readXfer, groupLength, readMode, theMetaInfo, theDataset);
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
    const UtCondition result = decodeBuffer(buffer, length, readXfer, groupLength, readMode, theMetaInfo,
                                            theDataset);
    if (result.bad())
        clear();
    return result;
}

UtCondition KelFileFormat::saveFile(const UtFilename &fileName, E_TransferSyntax writeXfer)
{
    if (fileName.isEmpty())
        return EC_InvalidFilename;
    // Written to a temporary file next to the target and renamed over it, so that a failed
    // save leaves the target as it was and a loaded file that maps the old one stays intact.
    std::string target, dir, temp;
    int err = 0;
    try {
        if (!resolveLinks(fileName.getString(), target, err))
            return fileError(EC_CouldNotWriteFile, fileName, err);
        const std::string::size_type slash = target.rfind('/');
        if (slash != std::string::npos)
            dir = target.substr(0, slash + 1);
    } catch (...) {
        return EC_MemoryExhausted;
    }

    // An existing file keeps its permission bits (and its owner and group where allowed); the
    // temporary file is private until then. A new file gets what the umask leaves of 0666.
    struct stat old;
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const int fd = createTemporary(dir, replacing ? 0600 : 0666, temp, err);
    if (fd < 0)
        return err ? fileError(EC_CouldNotWriteFile, fileName, err) : UtCondition(EC_MemoryExhausted);
    UtCondition result = EC_Normal;
    {
        KelFileSink sink(fd);
        try {
            result = kelEncodeFile(theDataset, theMetaInfo, writeXfer, sink);
        } catch (const std::bad_alloc &) {
            result = EC_MemoryExhausted;
        }
        if (result.good() && !sink.flush())
            result = EC_CouldNotWriteFile;
        if (result == EC_CouldNotWriteFile)
            err = sink.error();
    }
    if (result.good() && replacing && !keepMode(fd, old)) {
        result = EC_CouldNotWriteFile;
        err = errno;
    }
    // On disk before the rename, so that the target never names a file whose data is not.
    if (result.good() && ::fsync(fd) != 0) {
        result = EC_CouldNotWriteFile;
        err = errno;
    }
    if (::close(fd) != 0 && result.good()) {
        result = EC_CouldNotWriteFile;
        err = errno;
    }
    if (result.good() && ::rename(temp.c_str(), target.c_str()) != 0) {
        result = EC_CouldNotWriteFile;
        err = errno;
    }
    if (result.bad()) {
        ::unlink(temp.c_str());
        if (result == EC_CouldNotWriteFile && err)
            return fileError(EC_CouldNotWriteFile, fileName, err);
        return result;
    }
    // The rename itself is made durable by flushing the directory.
    if (!syncDirectory(dir, err))
        return fileError(EC_CouldNotWriteFile, fileName, err);
    return EC_Normal;
}
