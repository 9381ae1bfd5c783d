/*
 * Writes tags as text and finds their VR, name and multiplicity in the dictionary, with fallbacks
 * for tags it does not hold. The constructors settle the VR once through dictionaryVR; name and
 * multiplicity are looked up at each call.
 */
#include "keldata/keltag.h"

#include <cstdio>

#include "keldata/keldict.h"

UtString KelTagKey::toString() const
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "(%04X,%04X)", theGroup, theElement);
    return UtString(buf);
}

std::ostream &operator<<(std::ostream &os, const KelTagKey &key)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "(%04X,%04X)", key.getGroup(), key.getElement());
    return os << buf;
}

namespace {
KelVR dictionaryVR(const KelTagKey &key)
{
    // Group FFFE gets the internal item form without a lookup.
    if (key.getGroup() == 0xFFFE)
        return KelVR(EVR_item);
    const KelDictEntry *e = KelDictionary::findEntry(key);
    return KelVR(e ? e->vr : EVR_UN);
}
} // namespace

KelTag::KelTag(const KelTagKey &key, const char *) : KelTagKey(key), theVR(dictionaryVR(key)) {}

// The base is built before theVR, so dictionaryVR can already read the key.
KelTag::KelTag(unsigned short group, unsigned short element)
    : KelTagKey(group, element), theVR(dictionaryVR(*this))
{
}

const char *KelTag::getTagName() const
{
    const KelDictEntry *e = KelDictionary::findEntry(getKey());
    return e ? e->keyword : "UnknownTagAndData";
}

const char *KelTag::getVMString() const
{
    const KelDictEntry *e = KelDictionary::findEntry(getKey());
    return e ? e->vm : "1-n";
}
