// KelStack: the object stack of searches and sequence walks.
#ifndef KELDATA_KELSTACK_H
#define KELDATA_KELSTACK_H

#include <vector>

#include "keldata/keldefine.h"

class KelObject;

class KELDATA_EXPORT KelStack {
public:
    KelStack() = default;

    void push(KelObject *obj) { theStack.push_back(obj); }
    /// Removes and returns the top; null when empty.
    KelObject *pop();
    /// The top; null when empty.
    KelObject *top() const { return theStack.empty() ? nullptr : theStack.back(); }
    /// The object n places below the top (0: the top); null when there is none.
    KelObject *elem(unsigned long n) const;
    unsigned long card() const { return static_cast<unsigned long>(theStack.size()); }
    bool empty() const { return theStack.empty(); }
    void clear() { theStack.clear(); }

private:
    std::vector<KelObject *> theStack;
};

#endif
