// Value storage: a slice of a shared, immutable, reference-counted buffer.
#ifndef KELDATA_KELVALUE_H
#define KELDATA_KELVALUE_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "keldata/keldefine.h"

/// A reference-counted byte buffer. Once shared it is never written to.
class KELDATA_EXPORT KelBuffer {
public:
    /// A new buffer of that size with one reference; null when memory is exhausted.
    static KelBuffer *create(std::size_t size);

    void ref() { theRefs.fetch_add(1, std::memory_order_relaxed); }
    void unref();
    bool unique() const { return theRefs.load(std::memory_order_acquire) == 1; }
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(this + 1); }
    const unsigned char *bytes() const { return reinterpret_cast<const unsigned char *>(this + 1); }
    std::size_t size() const { return theSize; }

private:
    explicit KelBuffer(std::size_t size) : theRefs(1), theSize(size) {}
    alignas(16) std::atomic<long> theRefs;
    std::size_t theSize;
};

/// The value of an element: a view of bytes held by a KelBuffer. Copies share the bytes;
/// writing goes through makeUnique (copy on write). An empty value holds no buffer.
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
    /// True when the bytes are shared with another value or lie in a larger buffer.
    bool isShared() const;

    /// Replaces the value by a copy of len bytes (no buffer for len 0). False when out of memory
    /// or len too large; the value is unchanged then.
    bool assign(const void *data, std::size_t len);
    /// Makes the value the sole owner of a buffer of exactly its length and returns a writable
    /// pointer to it; null for an empty value or when out of memory (value unchanged).
    unsigned char *makeUnique();
    /// Sets the length, keeping the first bytes and filling new ones with fill. False when out
    /// of memory or too large.
    bool resize(std::size_t len, unsigned char fill = 0);
    void clear();

    /// Largest value length keldata holds (the standard's 32-bit length less the undefined one).
    static constexpr std::size_t maxLength = 0xFFFFFFFEu;

private:
    KelBuffer *theBuffer = nullptr;
    const unsigned char *theData = nullptr;
    std::uint32_t theLength = 0;
};

#endif
