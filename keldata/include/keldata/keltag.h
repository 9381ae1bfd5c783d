// KelTag: a tag with its VR.
#ifndef KELDATA_KELTAG_H
#define KELDATA_KELTAG_H

#include "keldata/keldefine.h"
#include "keldata/keltagkey.h"
#include "keldata/kelvr.h"

class KELDATA_EXPORT KelTag : public KelTagKey {
public:
    KelTag() : KelTagKey(), theVR(EVR_UNKNOWN) {}
    /// A tag with the dictionary's VR (UN when unknown). The private creator is not used.
    KelTag(const KelTagKey &key, const char *privateCreator = nullptr);
    KelTag(unsigned short group, unsigned short element);
    KelTag(const KelTagKey &key, const KelVR &vr) : KelTagKey(key), theVR(vr) {}
    KelTag(unsigned short group, unsigned short element, const KelVR &vr)
        : KelTagKey(group, element), theVR(vr)
    {
    }

    const KelVR &getVR() const { return theVR; }
    KelEVR getEVR() const { return theVR.getEVR(); }
    void setVR(const KelVR &vr) { theVR = vr; }
    const KelTagKey &getKey() const { return *this; }

    /// The dictionary keyword of the tag, e.g. "PatientName"; "UnknownTagAndData" when unknown.
    const char *getTagName() const;
    /// The dictionary VM string of the tag ("1-n" when unknown).
    const char *getVMString() const;

private:
    KelVR theVR;
};

#endif
