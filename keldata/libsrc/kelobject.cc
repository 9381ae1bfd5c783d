#include "keldata/kelobject.h"
#include "keldata/kelstack.h"

KelObject::~KelObject() = default;

UtCondition KelObject::nextObject(KelStack &, bool)
{
    return EC_IllegalCall;
}

KelObject *KelStack::pop()
{
    if (theStack.empty())
        return nullptr;
    KelObject *o = theStack.back();
    theStack.pop_back();
    return o;
}

KelObject *KelStack::elem(unsigned long n) const
{
    return n < theStack.size() ? theStack[theStack.size() - 1 - n] : nullptr;
}
