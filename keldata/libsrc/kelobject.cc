/*
 * Narrows a KelObject to an element, sequence or item by its VR and a static_cast, so a cast is
 * right only while class and VR agree. It also implements KelStack, which keeps its first
 * inlineSize pointers in a fixed array and later ones in theMore, with theCount covering both.
 * Popping or clearing deletes no object.
 */
#include "keldata/kelobject.h"
#include "keldata/kelstack.h"

#include "keldata/kelitem.h"
#include "keldata/kelsq.h"

KelObject::~KelObject() = default;

// Items are the only objects of VR "item", sequence elements the only ones of VR SQ: every
// element class fixes its VR in its constructor.
KelElement *KelObject::asElement()
{
    return getVR() == EVR_item ? nullptr : static_cast<KelElement *>(this);
}

const KelElement *KelObject::asElement() const
{
    return getVR() == EVR_item ? nullptr : static_cast<const KelElement *>(this);
}

KelSequenceOfItems *KelObject::asSequence()
{
    return getVR() == EVR_SQ ? static_cast<KelSequenceOfItems *>(this) : nullptr;
}

const KelSequenceOfItems *KelObject::asSequence() const
{
    return getVR() == EVR_SQ ? static_cast<const KelSequenceOfItems *>(this) : nullptr;
}

KelItem *KelObject::asItem()
{
    return getVR() == EVR_item ? static_cast<KelItem *>(this) : nullptr;
}

const KelItem *KelObject::asItem() const
{
    return getVR() == EVR_item ? static_cast<const KelItem *>(this) : nullptr;
}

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
    // theCount rises only after push_back succeeds, so a failed allocation leaves the stack as it
    // was.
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
    // Tested after the decrement: theCount is now the popped object's index, which lies in theMore
    // from inlineSize on.
    if (theCount >= inlineSize)
        theMore.pop_back();
    return o;
}

void KelStack::clear()
{
    theCount = 0;
    theMore.clear();
}
