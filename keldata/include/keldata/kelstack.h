// KelStack: the object stack of searches and sequence walks.
#ifndef KELDATA_KELSTACK_H
#define KELDATA_KELSTACK_H

#include <vector>

#include "keldata/keldefine.h"

class KelObject;

/// The first few entries live in the stack object itself, so the searches and walks that
/// every attribute read makes allocate nothing.
class KELDATA_EXPORT KelStack {
public:
    KelStack() = default;

    /// False (stack unchanged) when memory is exhausted.
    bool push(KelObject *obj);
    /// Removes and returns the top; null when empty.
    KelObject *pop();
    /// The top; null when empty.
    KelObject *top() const { return theCount ? at(theCount - 1) : nullptr; }
    /// The object n places below the top (0: the top); null when there is none.
    KelObject *elem(unsigned long n) const { return n < theCount ? at(theCount - 1 - n) : nullptr; }
    unsigned long card() const { return theCount; }
    bool empty() const { return theCount == 0; }
    void clear();

private:
    static constexpr unsigned long inlineSize = 8;
    KelObject *at(unsigned long i) const { return i < inlineSize ? theInline[i] : theMore[i - inlineSize]; }

    KelObject *theInline[inlineSize]; ///< entries below theCount only
    unsigned long theCount = 0;
    std::vector<KelObject *> theMore;
};

#endif
