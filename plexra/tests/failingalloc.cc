// The replaced global allocation functions behind failingalloc.h. They allocate with malloc, so
// that the sanitizers still see every block.
#include "failingalloc.h"

#include <cstdlib>
#include <new>

namespace {

bool Armed = false;
failingalloc::Rule Active;
std::size_t Count = 0;
bool Failed = false;

bool failing(std::size_t size)
{
    if (!Armed)
        return false;
    ++Count;
    const bool fails = (Active.size != 0 && size == Active.size) ||
                       (Active.fromSize != 0 && size >= Active.fromSize) || (Active.nth != 0 && Count == Active.nth);
    Failed = Failed || fails;
    return fails;
}

void *allocate(std::size_t size)
{
    return failing(size) ? nullptr : std::malloc(size ? size : 1);
}

// Not inlined, so that the compiler does not pair the malloc behind operator new with it.
[[gnu::noinline]] void release(void *p) noexcept
{
    std::free(p);
}

} // namespace

namespace failingalloc {

Failing::Failing(const Rule &rule)
{
    Active = rule;
    Count = 0;
    Failed = false;
    Armed = true;
}

Failing::~Failing()
{
    disarm();
}

void Failing::disarm()
{
    Armed = false;
}

std::size_t Failing::count() const
{
    return Count;
}

bool Failing::failed() const
{
    return Failed;
}

} // namespace failingalloc

void *operator new(std::size_t size)
{
    if (void *p = allocate(size))
        return p;
    throw std::bad_alloc();
}

void *operator new[](std::size_t size)
{
    return operator new(size);
}

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept
{
    return allocate(size);
}

void operator delete(void *p) noexcept
{
    release(p);
}

void operator delete[](void *p) noexcept
{
    release(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void *p, const std::nothrow_t &) noexcept
{
    release(p);
}

void operator delete[](void *p, const std::nothrow_t &) noexcept
{
    release(p);
}
