/*
 * Keeps value bytes in reference-counted buffers, so that copies and slices share memory until a
 * write needs bytes of its own. Such writes go through moveTo, which fills a new buffer before it
 * drops the old one; a failed allocation therefore leaves the value as it was. An empty value
 * holds no buffer.
 */
#include "keldata/kelvalue.h"

#include <cstring>
#include <new>
#include <sys/mman.h>

KelBuffer *KelBuffer::create(std::size_t size)
{
    if (size > KelValue::maxLength + 64)
        return nullptr;
    // Through the nothrow operator new, as every other allocation of the library, so that a host
    // (or a test) that replaces the allocation functions sees the buffers too.
    void *mem = ::operator new(sizeof(KelBuffer) + size, std::nothrow);
    if (!mem)
        return nullptr;
    KelBuffer *b = static_cast<KelBuffer *>(mem);
    // The bytes follow the header in the same allocation, so one delete frees both.
    return new (mem) KelBuffer(size, reinterpret_cast<unsigned char *>(b + 1), false);
}

KelBuffer *KelBuffer::mapFile(int fd, std::size_t size)
{
    if (size == 0 || size > KelValue::maxLength)
        return nullptr;
    // Taken before the mapping, so that a failure here leaves nothing to unmap.
    void *mem = ::operator new(sizeof(KelBuffer), std::nothrow);
    if (!mem)
        return nullptr;
    void *map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        ::operator delete(mem);
        return nullptr;
    }
    return new (mem) KelBuffer(size, static_cast<unsigned char *>(map), true);
}

void KelBuffer::unref()
{
    // fetch_sub returns the count before the decrement: 1 means this was the last reference.
    if (theRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        if (theMapped)
            ::munmap(theBytes, theSize);
        this->~KelBuffer();
        ::operator delete(static_cast<void *>(this));
    }
}

KelValue &KelValue::operator=(const KelValue &o)
{
    if (this != &o) {
        if (o.theBuffer)
            o.theBuffer->ref();
        if (theBuffer)
            theBuffer->unref();
        theBuffer = o.theBuffer;
        theData = o.theData;
        theLength = o.theLength;
    }
    return *this;
}

KelValue &KelValue::operator=(KelValue &&o) noexcept
{
    if (this != &o) {
        if (theBuffer)
            theBuffer->unref();
        theBuffer = o.theBuffer;
        theData = o.theData;
        theLength = o.theLength;
        // The reference passes over without a change of the count, so the source must forget it.
        o.theBuffer = nullptr;
        o.theData = nullptr;
        o.theLength = 0;
    }
    return *this;
}

KelValue KelValue::slice(KelBuffer *buffer, const unsigned char *data, std::uint32_t len)
{
    KelValue v;
    if (len == 0 || !buffer)
        return v;
    buffer->ref();
    v.theBuffer = buffer;
    v.theData = data;
    v.theLength = len;
    return v;
}

bool KelValue::isShared() const
{
    return theBuffer && !ownsBuffer();
}

bool KelValue::assign(const void *data, std::size_t len)
{
    if (len > maxLength)
        return false;
    if (len == 0) {
        clear();
        return true;
    }
    // data may point into the present value, since moveTo copies before it releases.
    return moveTo(len, data, len);
}

// room is the capacity of the new buffer and keep the length copied into it; keep must not exceed
// room.
bool KelValue::moveTo(std::size_t room, const void *from, std::size_t keep)
{
    KelBuffer *b = KelBuffer::create(room);
    if (!b)
        return false;
    if (keep)
        std::memcpy(b->bytes(), from, keep);
    if (theBuffer)
        theBuffer->unref();
    theBuffer = b;
    theData = b->bytes();
    theLength = static_cast<std::uint32_t>(keep);
    return true;
}

unsigned char *KelValue::makeUnique()
{
    // Null stands for an empty value as well as for a failed allocation; callers tell them apart
    // by the length.
    if (theLength == 0)
        return nullptr;
    if (!ownsBuffer() && !moveTo(theLength, theData, theLength))
        return nullptr;
    return theBuffer->bytes();
}

bool KelValue::resize(std::size_t len, unsigned char fill)
{
    if (len > maxLength)
        return false;
    if (len == theLength)
        return true;
    if (len == 0) {
        clear();
        return true;
    }
    const std::size_t keep = len < theLength ? len : theLength;
    if (!theBuffer || !ownsBuffer() || len > theBuffer->size()) {
        // Growing leaves room for as many bytes again (amortized constant time per appended
        // byte); when that much memory is not there, the exact length still may be.
        const std::size_t grown = len > theLength && theLength > maxLength - len ? maxLength : len + theLength;
        // Growing from 100 to 110 bytes asks for 210; shrinking a shared value asks for just len.
        const std::size_t room = len > theLength ? grown : len;
        if (!moveTo(room, theData, keep) && (room == len || !moveTo(len, theData, keep)))
            return false;
    }
    if (len > keep)
        std::memset(theBuffer->bytes() + keep, fill, len - keep);
    // moveTo left the length at keep, and a resize in place has not touched it yet.
    theLength = static_cast<std::uint32_t>(len);
    return true;
}

void KelValue::clear()
{
    if (theBuffer)
        theBuffer->unref();
    theBuffer = nullptr;
    theData = nullptr;
    theLength = 0;
}
