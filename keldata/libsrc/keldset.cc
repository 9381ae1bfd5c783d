/*
 * Clones datasets and meta information. A copy constructor returns no status, so each clone
 * compares card() with the source and gives null instead of a copy that came out short.
 */
#include "keldata/keldset.h"
#include "keldata/kelmeta.h"

#include <new>

KelDataset::KelDataset() = default;
KelDataset::~KelDataset() = default;

KelObject *KelDataset::clone() const
{
    KelDataset *copy = new (std::nothrow) KelDataset(*this);
    if (copy && copy->card() != card()) {
        delete copy;
        return nullptr;
    }
    return copy;
}

KelMetaInfo::KelMetaInfo() = default;
KelMetaInfo::~KelMetaInfo() = default;

KelObject *KelMetaInfo::clone() const
{
    KelMetaInfo *copy = new (std::nothrow) KelMetaInfo(*this);
    if (copy && copy->card() != card()) {
        delete copy;
        return nullptr;
    }
    return copy;
}
