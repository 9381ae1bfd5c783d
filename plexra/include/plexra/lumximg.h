// LumImage: an RT Image that loads itself from a file (or takes over a dataset item), reads its
// attributes and builds over the same data an image of kelpix, through which it hands out the
// image's size and status, sets the VOI window and renders a frame as 8-bit values.
//
// The attributes are copies read once; changing one afterwards changes neither the loaded data
// nor the image, which is never rebuilt from them. The image renders from the pixel data of the
// file (or item) it was built on, which the object keeps for as long as it holds the image.
//
// The object reads the loaded file in place: loadFile maps the file read-only, and the image
// renders from the pixel data in that mapping, without a copy, until the object is cleared or
// destroyed. Meanwhile no program may truncate the file or rewrite it in place (reading a
// truncated part ends the process with SIGBUS); replacing it by rename, as a save does, is safe.
// Deflated and big-endian files, and files that cannot be mapped, are read into memory.
#ifndef PLEXRA_LUMXIMG_H
#define PLEXRA_LUMXIMG_H

#include "kelpix/kpimage.h"
#include "kelpix/kpstatus.h"
#include "keldata/kelfilefo.h"
#include "keldata/kelxfer.h"
#include "plexra/lumdefine.h"
#include "plexra/lumimage.h"
#include "utcore/utcond.h"
#include "utcore/utfname.h"
#include "utcore/utvector.h"

class KelItem;

class PLEXRA_EXPORT LumImage : public LumImageIOD {
public:
    /// No file, item or image; SOPClassUID holds the storage SOP Class UID.
    LumImage();
    /// An image holds the data it renders from and its window: it is neither copied nor assigned.
    LumImage(const LumImage &) = delete;
    LumImage &operator=(const LumImage &) = delete;
    ~LumImage() override;

    /// Releases the image, the item and the file, then empties every attribute.
    void clear() override;

    /// Releases what the object held, loads the file, reads its dataset and builds the image
    /// on it. A file that cannot be loaded returns the data library's condition, a dataset of
    /// another SOP class RT_EC_InvalidValue, an image or image tables that cannot be allocated
    /// EC_MemoryExhausted; after each of them the object holds nothing (as after clear()).
    /// Pixel data kelpix cannot render does not fail the load: getStatus() tells why.
    virtual UtCondition loadFile(const UtFilename &fileName, E_FileReadMode readMode = ERM_autoDetect,
                                 E_TransferSyntax readXfer = EXS_Unknown);
    /// Takes over the item (the object deletes it at its next clear, load, read or destruction,
    /// also when this read fails), reads it and builds the image on it. The item the object
    /// already holds is read again, not deleted first. A null item is refused with
    /// EC_IllegalParameter, before anything is released; an image or image tables that cannot be
    /// allocated give EC_MemoryExhausted, as for loadFile.
    virtual UtCondition read(KelItem *item);

    /// The image; null when none is held. It belongs to the object and goes with its next clear,
    /// load or read.
    DicomImage *getImage() { return Image; }
    const DicomImage *getImage() const { return Image; }
    /// The image's status; EI_NoImage without an image.
    EI_Status getStatus() const;
    /// The image's columns, rows, bits stored and frames; 0 without an image.
    unsigned long getWidth() const;
    unsigned long getHeight() const;
    int getDepth() const;
    unsigned long getFrameCount() const;

    /// The window in use (0.0 and 0.0 first). The window operations hand their arguments to the
    /// image: RT_EC_UnsupportedValue when it refuses; without an image they do nothing and
    /// succeed.
    UtCondition getWindow(double &centre, double &width);
    UtCondition setWindow(double centre, double width);
    UtCondition setHistogramWindow(double thresh);
    UtCondition setMinMaxWindow(int idx);
    UtCondition setNoVoiTransformation();
    UtCondition setRoiWindow(unsigned long left, unsigned long top, unsigned long width, unsigned long height,
                             unsigned long frame);

    /// Frame frame rendered at 8 bits per pixel, row by row, into data (emptied first and sized
    /// to the image's output size). RT_EC_UnsupportedValue without an image or when the image
    /// does not render it; EC_MemoryExhausted when data cannot be sized.
    UtCondition getOutputData(UtVector<unsigned char> &data, unsigned long frame);

private:
    /// A LumImage reads only through loadFile or the item form: EC_IllegalCall, nothing changed.
    UtCondition read(KelItem &dataset) override;
    /// Deletes the image and the item, empties the file.
    virtual void reset();
    /// Builds the image on the dataset or item holding the data; EC_MemoryExhausted when it, or
    /// the tables it makes, cannot be allocated.
    UtCondition buildImage(KelObject *object, E_TransferSyntax xfer);
    /// 0 (the image library's failure) is RT_EC_UnsupportedValue, anything else EC_Normal.
    static UtCondition statusToCondition(int status);

    KelFileFormat FileFormat;
    KelItem *Dataset = nullptr;
    DicomImage *Image = nullptr;
};

#endif
