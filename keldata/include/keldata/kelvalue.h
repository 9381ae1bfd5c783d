// Value storage: a slice of a shared, immutable, reference-counted buffer, or a buffer of the
// value's own with room to grow.
#ifndef KELDATA_KELVALUE_H
#define KELDATA_KELVALUE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "keldata/keldefine.h"

/// A reference-counted byte store: memory of its own, or a read-only private mapping of a
/// file. Once shared it is never written to; a mapping is never written at all.
class KELDATA_EXPORT KelBuffer {
public:
    /// A new buffer of that size with one reference; null when memory is exhausted.
    static KelBuffer *create(std::size_t size);
    /// The first size bytes (size > 0) of the open file fd mapped read-only and private, with
    /// one reference; null when the file cannot be mapped. Unmapped on the last release.
    static KelBuffer *mapFile(int fd, std::size_t size);

    void ref() { theRefs.fetch_add(1, std::memory_order_relaxed); }
    void unref();
    bool unique() const { return theRefs.load(std::memory_order_acquire) == 1; }
    /// The bytes, for reading.
    const unsigned char *data() const { return theBytes; }
    /// The bytes, for writing while the buffer is not shared; null for a mapping.
    unsigned char *bytes() { return theMapped ? nullptr : theBytes; }
    std::size_t size() const { return theSize; }
    bool isMapped() const { return theMapped; }

private:
    KelBuffer(std::size_t size, unsigned char *bytes, bool mapped)
        : theRefs(1), theSize(size), theBytes(bytes), theMapped(mapped)
    {
    }
    alignas(16) std::atomic<long> theRefs;
    std::size_t theSize;
    unsigned char *theBytes; ///< just after the header, or the mapping
    bool theMapped;
};

/// The value of an element: a view of bytes held by a KelBuffer. Copies share the bytes;
/// writing goes through makeUnique (copy on write). An empty value holds no buffer.
///
/// A value that alone holds a buffer of memory, from the buffer's first byte, owns it: the
/// buffer's size is its capacity, and resize grows it in place up to that, so that values
/// extended one number at a time cost amortized constant time per number. Only the length
/// counts as the value (it is what is written); the bytes beyond it are spare room.
class KELDATA_EXPORT KelValue {
public:
    KelValue() = default;
    KelValue(const KelValue &o) : theBuffer(o.theBuffer), theData(o.theData), theLength(o.theLength)
    {
        if (theBuffer)
            theBuffer->ref();
    }
    KelValue(KelValue &&o) noexcept : theBuffer(o.theBuffer), theData(o.theData), theLength(o.theLength)
    {
        o.theBuffer = nullptr;
        o.theData = nullptr;
        o.theLength = 0;
    }
    KelValue &operator=(const KelValue &o);
    KelValue &operator=(KelValue &&o) noexcept;
    ~KelValue()
    {
        if (theBuffer)
            theBuffer->unref();
    }

    /// A view of len bytes at data, which lie inside buffer (which gains a reference).
    static KelValue slice(KelBuffer *buffer, const unsigned char *data, std::uint32_t len);

    const unsigned char *data() const { return theData; }
    std::uint32_t length() const { return theLength; }
    bool empty() const { return theLength == 0; }
    /// True when the bytes are shared with another value, lie inside a buffer of others (a
    /// loaded file) or in a mapping: then makeUnique copies them.
    bool isShared() const;

    /// Replaces the value by a copy of len bytes (no buffer for len 0). False when out of memory
    /// or len too large; the value is unchanged then.
    bool assign(const void *data, std::size_t len);
    /// Makes the value the sole owner of its buffer (a copy of exactly its length when it was
    /// shared) and returns a writable pointer to it; null for an empty value or when out of
    /// memory (value unchanged).
    unsigned char *makeUnique();
    /// Sets the length, keeping the first bytes and filling new ones with fill. Within the
    /// capacity of an owned buffer this writes in place; growing beyond it (or out of a shared
    /// buffer) moves the value into a buffer of its own with room for about as many bytes again.
    /// False when out of memory or too large; the value is unchanged then.
    bool resize(std::size_t len, unsigned char fill = 0);
    void clear();

    /// Largest value length keldata holds (the standard's 32-bit length less the undefined one).
    static constexpr std::size_t maxLength = 0xFFFFFFFEu;

private:
    bool ownsBuffer() const
    {
        return !theBuffer->isMapped() && theBuffer->unique() && theData == theBuffer->data();
    }
    /// Makes the value the keep bytes at from, in a new buffer of room bytes (room >= keep) of
    /// its own; false when out of memory (value unchanged).
    bool moveTo(std::size_t room, const void *from, std::size_t keep);

    KelBuffer *theBuffer = nullptr;
    const unsigned char *theData = nullptr;
    std::uint32_t theLength = 0;
};

#endif
