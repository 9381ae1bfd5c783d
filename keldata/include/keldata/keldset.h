// KelDataset: the main dataset of a file, with the transfer syntax it was read in.
#ifndef KELDATA_KELDSET_H
#define KELDATA_KELDSET_H

#include "keldata/kelitem.h"

class KELDATA_EXPORT KelDataset : public KelItem {
public:
    KelDataset();
    KelDataset(const KelDataset &) = default;
    KelDataset &operator=(const KelDataset &) = default;
    ~KelDataset() override;

    KelObject *clone() const override;

    /// The transfer syntax the dataset was read in (EXS_Unknown for a dataset built in memory).
    E_TransferSyntax getOriginalXfer() const { return theOriginalXfer; }
    void setOriginalXfer(E_TransferSyntax xfer) { theOriginalXfer = xfer; }
    /// The UID of that transfer syntax as read (also for EXS_OtherEncapsulated).
    const UtString &getOriginalXferUID() const { return theOriginalXferUID; }
    void setOriginalXferUID(const UtString &uid) { theOriginalXferUID = uid; }

private:
    E_TransferSyntax theOriginalXfer = EXS_Unknown;
    UtString theOriginalXferUID;
};

#endif
