#include "keldata/kelobject.h"
#include "keldata/kelstack.h"

KelObject::~KelObject() = default;

UtCondition KelObject::nextObject(KelStack &, bool)
{
    return EC_IllegalCall;
}

bool KelStack::push(KelObject *obj)
{
    if (theCount < inlineSize) {
        theInline[theCount++] = obj;
        return true;
    }
    try {
        theMore.push_back(obj);
    } catch (...) {
        return false;
    }
    ++theCount;
    return true;
}

KelObject *KelStack::pop()
{
    if (theCount == 0)
        return nullptr;
    KelObject *o = top();
    --theCount;
    if (theCount >= inlineSize)
        theMore.pop_back();
    return o;
}

void KelStack::clear()
{
    theCount = 0;
    theMore.clear();
}
