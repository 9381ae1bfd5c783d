// KelMetaInfo: the file meta information group (0002,xxxx) of a file.
#ifndef KELDATA_KELMETA_H
#define KELDATA_KELMETA_H

#include "keldata/kelitem.h"

class KELDATA_EXPORT KelMetaInfo : public KelItem {
public:
    KelMetaInfo();
    KelMetaInfo(const KelMetaInfo &) = default;
    KelMetaInfo &operator=(const KelMetaInfo &) = default;
    ~KelMetaInfo() override;

    KelObject *clone() const override;
};

#endif
