// Allocation functions that fail on demand, for the tests of what happens when memory runs out.
// A test program that links failingalloc.cc has its global operator new and new[] (throwing and
// nothrow) replaced; nothing fails until a test arms a failure.
#ifndef PLEXRA_TESTS_FAILINGALLOC_H
#define PLEXRA_TESTS_FAILINGALLOC_H

#include <cstddef>

namespace failingalloc {

/// What fails while armed; 0 in a field fails nothing by that rule.
struct Rule {
    std::size_t size = 0;     ///< an allocation of exactly this many bytes fails
    std::size_t fromSize = 0; ///< an allocation of at least this many bytes fails
    std::size_t nth = 0;      ///< the nth allocation since arming (from 1) fails, and only that one
};

/// Arms the rule for the program (one thread at a time) while alive; counts allocations from 0.
class Failing {
public:
    explicit Failing(const Rule &rule);
    ~Failing();
    Failing(const Failing &) = delete;
    Failing &operator=(const Failing &) = delete;

    /// Stops failing early; the counts stay readable.
    void disarm();
    /// The allocations asked for since arming (failed ones included).
    std::size_t count() const;
    /// Whether an allocation has failed since arming.
    bool failed() const;
};

/// Fails the nth allocation from now on while alive.
inline Rule nthAllocation(std::size_t n)
{
    Rule rule;
    rule.nth = n;
    return rule;
}

} // namespace failingalloc

#endif
