// DicomImage: a monochrome image over a keldata dataset, rendered to 8 bits per pixel.
#ifndef KELPIX_KPIMAGE_H
#define KELPIX_KPIMAGE_H

#include <cstdint>
#include <memory>

#include "kelpix/kpdefine.h"
#include "kelpix/kpstatus.h"
#include "keldata/keltagkey.h"
#include "keldata/kelvalue.h"
#include "keldata/kelxfer.h"

class KelFileFormat;
class KelItem;
class KelObject;

/// Flags of the DicomImage constructor (an OR of them; 0 for none).
enum : unsigned long {
    /// Render the stored values as they are, without the modality transformation (Rescale
    /// Slope and Intercept, or the Modality LUT Sequence).
    KIF_IgnoreModalityRescale = 0x1,
    /// Start without the dataset's VOI transformation (its window or VOI LUT), as after
    /// setNoVoiTransformation.
    KIF_IgnoreFileWindow = 0x2,
    /// A frame count reaching past the last frame is cut to the frames there are, instead of
    /// making the image invalid (the first frame must still exist).
    KIF_ClampFrameRange = 0x4
};

/// A native monochrome image (MONOCHROME1 or MONOCHROME2, one sample per pixel, 1 to 16 bits
/// stored in 8 or 16 bits allocated, signed or unsigned, one or more frames) read from the
/// dataset it is built on. The pixels are read from the Pixel Data value in place, which the
/// image shares, so the dataset may change or go away without harm to the image; only the
/// pixel description and the transformations are read at construction.
///
/// A rendered pixel is the stored value through the three transformations of the DICOM
/// standard, scaled to 0..255:
/// - modality: the first item of the Modality LUT Sequence when there is one (its LUT
///   Descriptor's entry count and first value mapped, signed when the descriptor is SS or the
///   pixels are signed, values below and above the table clamped to its first and last entry,
///   one 16-bit word of LUT Data per entry), otherwise Rescale Slope and Intercept;
/// - VOI: until the caller chooses one, the dataset's first window with its VOI LUT Function
///   (LINEAR, LINEAR_EXACT or SIGMOID), else the first item of its VOI LUT Sequence (mapped as
///   the modality table, its entries scaled from 0..2^bits-1, but its first value mapped is
///   signed when the descriptor is SS or, in implicit VR, where the descriptor's VR is not
///   known, when the modality output can be negative); a window the caller sets has
///   the linear function (the centre less 0.5 and the width less 1); without any, the range
///   from the lowest to the highest modality value a stored value can give is scaled to 0..255;
/// - presentation: inverted when Presentation LUT Shape is INVERSE, or, without that
///   attribute, for MONOCHROME1 (IDENTITY renders as it is, for either interpretation).
///
/// A Modality LUT that cannot be used, a rescale whose range is not finite, a Presentation
/// LUT Shape other than IDENTITY or INVERSE, or a Presentation LUT Sequence make the status
/// bad for good. The dataset's VOI transformation makes it bad while it is in use when it
/// cannot be rendered: a window lacking its centre or width, one that is not a number, one
/// narrower than its function allows (below 1 for LINEAR, not above 0 for the others), an
/// unknown VOI LUT Function (EI_NotSupported), or a VOI LUT that cannot be used. Setting a
/// window or no VOI transformation then leaves it aside and makes the status EI_Normal.
///
/// An image whose status is not EI_Normal renders nothing: getOutputData answers 0,
/// getOutputDataSize and the sizes 0, getWindow 0; the window operations answer 0 unless only
/// the dataset's VOI transformation made the status bad. The int results are non-zero on
/// success.
class KELPIX_EXPORT DicomImage {
public:
    /// The image in a dataset or item. The object is a KelItem or KelDataset holding the
    /// pixel description and Pixel Data (anything else makes the status EI_InvalidObject).
    /// xfer EXS_Unknown takes the transfer syntax a KelDataset was read in (native for an item
    /// built in memory, whose elements have the VR of their class); in an implicit VR one the
    /// VR of a LUT Descriptor is not known, and an encapsulated one makes the status
    /// EI_NotSupported. The frames are firstFrame and the frameCount after it (0: all from
    /// firstFrame on); frame numbers of the other operations count from firstFrame.
    DicomImage(KelObject *object, E_TransferSyntax xfer = EXS_Unknown, unsigned long flags = 0,
               unsigned long firstFrame = 0, unsigned long frameCount = 0);
    /// The image in the file's dataset.
    DicomImage(KelFileFormat *fileFormat, E_TransferSyntax xfer = EXS_Unknown, unsigned long flags = 0,
               unsigned long firstFrame = 0, unsigned long frameCount = 0);
    DicomImage(const DicomImage &) = delete;
    DicomImage &operator=(const DicomImage &) = delete;
    virtual ~DicomImage();

    EI_Status getStatus() const { return theStatus != EI_Normal ? theStatus : theVoiStatus; }
    /// Columns, rows and the frames chosen at construction; 0 when the status is not normal.
    unsigned long getWidth() const { return good() ? theColumns : 0; }
    unsigned long getHeight() const { return good() ? theRows : 0; }
    unsigned long getFrameCount() const { return good() ? theFrameCount : 0; }
    /// Bits Stored; 0 when the status is not normal.
    int getDepth() const { return good() ? theBitsStored : 0; }

    /// The VOI window in use: centre and width; 0 (outputs unchanged) when there is none (a
    /// VOI LUT, or no VOI transformation, is in use).
    int getWindow(double &centre, double &width);
    /// Uses that window with the linear function; 0 (nothing changed) for a width below 1 or a
    /// value that is not finite.
    int setWindow(double centre, double width);
    /// The window from the lowest to the highest modality value of every chosen frame;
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
    /// No VOI transformation: the whole range of the modality values is scaled to 0..255.
    int setNoVoiTransformation();

    /// Bytes of one rendered frame: width x height at 8 bits (the only depth rendered);
    /// 0 for another depth or an image that does not render.
    unsigned long getOutputDataSize(int bits = 8) const;
    /// Renders a frame into buffer (at least getOutputDataSize(bits) bytes) as 8-bit values,
    /// row by row. planar has no meaning for one sample per pixel and is ignored.
    int getOutputData(void *buffer, unsigned long size, int bits = 8, unsigned long frame = 0,
                      int planar = 0);

private:
    /// A lookup table of the Modality or VOI LUT Sequence.
    struct Lut {
        int first = 0;          ///< the input value of the first entry
        unsigned count = 0;     ///< entries, 1 to 65536
        int bits = 0;           ///< bits per entry, 1 to 16
        std::unique_ptr<unsigned short[]> entries; ///< each cut to the bits
        /// The entry for an input value; inputs beyond the table take its first or last entry.
        unsigned short at(double input) const;
        /// Reads the first item of the holder's LUT sequence of that tag; firstSigned: the
        /// first value mapped is signed also when the descriptor is US. EI_Normal with no
        /// entries when there is none.
        EI_Status read(KelItem &holder, const KelTagKey &key, bool firstSigned);
    };
    enum class Voi { none, window, lut };
    enum class VoiFunction { linear, linearExact, sigmoid };

    void build(KelItem *item, E_TransferSyntax xfer, unsigned long flags, unsigned long firstFrame,
               unsigned long frameCount);
    bool good() const { return getStatus() == EI_Normal; }
    /// Whether the image can take a window: good, or bad only for the dataset's VOI.
    bool canWindow() const { return theStatus == EI_Normal; }
    /// Reads the dataset's VOI transformation; the status it makes while in use. firstSigned:
    /// a VOI LUT's first value mapped is signed also when its descriptor is US.
    EI_Status readFileVoi(KelItem &item, bool firstSigned);
    /// The stored value of a pixel (as it lies in memory) after the bit shift, mask and sign.
    int storedValue(unsigned raw) const;
    /// The modality value of a stored value.
    double modality(int stored) const
    {
        return theModalityLut.entries ? theModalityLut.at(stored) : stored * theSlope + theIntercept;
    }
    /// The modality value of a level of countValues.
    double levelValue(int level) const
    {
        return theModalityLut.entries ? level : modality(level + lowestValue());
    }
    /// The number of levels of countValues: modality table values, or stored values.
    int levelCount() const { return 1 << (theModalityLut.entries ? theModalityLut.bits : theBitsStored); }
    /// The lowest stored value Bits Stored and Pixel Representation allow.
    int lowestValue() const { return theSigned ? -(1 << (theBitsStored - 1)) : 0; }
    /// Sets the window spanning the modality values a and b.
    int setSpanWindow(double a, double b);
    /// Sets the window spanning the levels counted, less cut pixels at each end and, with
    /// dropExtremes, the lowest and highest level when at least three remain.
    int setCountedWindow(const std::uint64_t *counts, std::uint64_t cut, bool dropExtremes);
    /// Counts the pixels in a region of frames by level (levelCount of them): by stored value,
    /// counts[v - lowest value], or with a Modality LUT by its value.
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
    Lut theModalityLut;          ///< in use when it holds entries
    Voi theVoi = Voi::none;
    EI_Status theVoiStatus = EI_Normal; ///< bad while the dataset's unusable VOI is in use
    VoiFunction theFunction = VoiFunction::linear;
    double theCentre = 0.0;
    double theWidth = 0.0;
    Lut theVoiLut;
    std::unique_ptr<unsigned char[]> theTable; ///< 256 or 65536 entries, filled when first needed
    bool theTableValid = false;              ///< false once the window changes
};

#endif
