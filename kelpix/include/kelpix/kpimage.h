// DicomImage: a monochrome image over a keldata dataset, rendered to 8 bits per pixel.
#ifndef KELPIX_KPIMAGE_H
#define KELPIX_KPIMAGE_H

#include <cstdint>
#include <memory>

#include "kelpix/kpdefine.h"
#include "kelpix/kpstatus.h"
#include "keldata/kelvalue.h"
#include "keldata/kelxfer.h"

class KelFileFormat;
class KelItem;
class KelObject;

/// Flags of the DicomImage constructor (an OR of them; 0 for none).
enum : unsigned long {
    /// Render the stored values as they are, without Rescale Slope and Intercept.
    KIF_IgnoreModalityRescale = 0x1,
    /// Start without the dataset's window (as after setNoVoiTransformation).
    KIF_IgnoreFileWindow = 0x2,
    /// A frame count reaching past the last frame is cut to the frames there are, instead of
    /// making the image invalid (the first frame must still exist).
    KIF_ClampFrameRange = 0x4
};

/// A native monochrome image (MONOCHROME1 or MONOCHROME2, one sample per pixel, 1 to 16 bits
/// stored in 8 or 16 bits allocated, signed or unsigned, one or more frames) read from the
/// dataset it is built on. The pixels are read from the Pixel Data value in place, which the
/// image shares, so the dataset may change or go away without harm to the image; only the
/// pixel description is read at construction.
///
/// A rendered pixel is the stored value, through the modality rescale (Rescale Slope and
/// Intercept), through the VOI window (the linear function of the DICOM standard, with the
/// centre less 0.5 and the width less 1), scaled to 0..255 and, for MONOCHROME1, inverted.
/// Without a window the whole range of the stored values (after rescale) is scaled to 0..255.
///
/// An image whose status is not EI_Normal renders nothing: every window operation and
/// getOutputData answer 0, getOutputDataSize 0. The int results are non-zero on success.
class KELPIX_EXPORT DicomImage {
public:
    /// The image in a dataset or item. The object is a KelItem or KelDataset holding the
    /// pixel description and Pixel Data (anything else makes the status EI_InvalidObject).
    /// xfer EXS_Unknown takes the transfer syntax a KelDataset was read in (native for an item
    /// built in memory); an encapsulated one makes the status EI_NotSupported. The frames are
    /// firstFrame and the frameCount after it (0: all from firstFrame on); frame numbers of
    /// the other operations count from firstFrame.
    DicomImage(KelObject *object, E_TransferSyntax xfer = EXS_Unknown, unsigned long flags = 0,
               unsigned long firstFrame = 0, unsigned long frameCount = 0);
    /// The image in the file's dataset.
    DicomImage(KelFileFormat *fileFormat, E_TransferSyntax xfer = EXS_Unknown, unsigned long flags = 0,
               unsigned long firstFrame = 0, unsigned long frameCount = 0);
    DicomImage(const DicomImage &) = delete;
    DicomImage &operator=(const DicomImage &) = delete;
    virtual ~DicomImage();

    EI_Status getStatus() const { return theStatus; }
    /// Columns, rows and the frames chosen at construction; 0 when the status is not normal.
    unsigned long getWidth() const { return good() ? theColumns : 0; }
    unsigned long getHeight() const { return good() ? theRows : 0; }
    unsigned long getFrameCount() const { return good() ? theFrameCount : 0; }
    /// Bits Stored; 0 when the status is not normal.
    int getDepth() const { return good() ? theBitsStored : 0; }

    /// The VOI window in use: centre and width; 0 (outputs unchanged) when there is none.
    int getWindow(double &centre, double &width);
    /// Uses that window; 0 (nothing changed) for a width below 1 or a value that is not finite.
    int setWindow(double centre, double width);
    /// The window from the lowest to the highest value (after rescale) of every chosen frame;
    /// with idx non-zero the lowest and highest values are left out when at least three
    /// distinct values remain.
    int setMinMaxWindow(int idx = 0);
    /// The window from the lowest to the highest value once the fraction thresh (0 <= thresh
    /// < 0.5) of the pixels of every chosen frame is cut off at each end of their histogram.
    int setHistogramWindow(double thresh);
    /// The window from the lowest to the highest value in the region of one frame; the region
    /// is cut to the image and must keep at least one pixel.
    int setRoiWindow(unsigned long left, unsigned long top, unsigned long width, unsigned long height,
                     unsigned long frame = 0);
    /// No VOI window: the whole range of the stored values is scaled to 0..255.
    int setNoVoiTransformation();

    /// Bytes of one rendered frame: width x height at 8 bits (the only depth rendered);
    /// 0 for another depth or an image that does not render.
    unsigned long getOutputDataSize(int bits = 8) const;
    /// Renders a frame into buffer (at least getOutputDataSize(bits) bytes) as 8-bit values,
    /// row by row. planar has no meaning for one sample per pixel and is ignored.
    int getOutputData(void *buffer, unsigned long size, int bits = 8, unsigned long frame = 0,
                      int planar = 0);

private:
    void build(KelItem *item, E_TransferSyntax xfer, unsigned long flags, unsigned long firstFrame,
               unsigned long frameCount);
    bool good() const { return theStatus == EI_Normal; }
    /// The stored value of a pixel (as it lies in memory) after the bit shift, mask and sign.
    int storedValue(unsigned raw) const;
    /// The modality rescale of a stored value.
    double rescale(int stored) const { return stored * theSlope + theIntercept; }
    /// The lowest stored value Bits Stored and Pixel Representation allow.
    int lowestValue() const { return theSigned ? -(1 << (theBitsStored - 1)) : 0; }
    /// Sets the window spanning the rescaled values of stored values lo..hi.
    int setSpanWindow(int lo, int hi);
    /// Sets the window spanning the stored values counted, less cut pixels at each end and,
    /// with dropExtremes, the lowest and highest value when at least three remain.
    int setCountedWindow(const std::uint64_t *counts, std::uint64_t cut, bool dropExtremes);
    /// Counts the stored values of the pixels in a region of frames: counts[v - lowest value].
    std::unique_ptr<std::uint64_t[]> countValues(std::uint64_t firstFrame, std::uint64_t frames,
                                                 std::uint64_t left, std::uint64_t top,
                                                 std::uint64_t width, std::uint64_t height) const;
    /// Fills the table from every pixel word (or byte) to its 8-bit output.
    void buildTable();

    EI_Status theStatus = EI_NoImage;
    KelValue thePixels;          ///< the Pixel Data value, shared with the dataset
    std::uint64_t theColumns = 0;
    std::uint64_t theRows = 0;
    std::uint64_t theFirstFrame = 0;
    std::uint64_t theFrameCount = 0;
    int theBitsAllocated = 0;
    int theBitsStored = 0;
    int theHighBit = 0;
    bool theSigned = false;
    bool theInverse = false;     ///< MONOCHROME1
    double theSlope = 1.0;
    double theIntercept = 0.0;
    bool theHasWindow = false;
    double theCentre = 0.0;
    double theWidth = 0.0;
    std::unique_ptr<unsigned char[]> theTable; ///< 256 or 65536 entries, filled when first needed
    bool theTableValid = false;              ///< false once the window changes
};

#endif
