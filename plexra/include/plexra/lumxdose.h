// LumDose: an RT Dose that loads itself from a file and turns its stored pixel values into dose
// values, for one voxel, one frame or every frame: DoseGridScaling (3004,000E) times the stored
// value. It holds no data beyond what LumDoseIOD holds and reads everything afresh at each call.
//
// The stored values are read in place from the pixel data element, in the machine's byte order,
// as signed or unsigned integers of 16 or 32 bits (BitsAllocated, PixelRepresentation); nothing
// of the pixel data is copied. A voxel (x, y, frame) is pixel x + y * Columns + frame * Columns *
// Rows; frames follow each other, each row by row.
//
// The object reads the loaded file in place: loadFile maps the file read-only, and the values
// read from it, the pixel data among them, are slices of that mapping, which stays while the
// object, a copy of it or a value taken from it is alive. Meanwhile no program may truncate the
// file or rewrite it in place (reading a truncated part ends the process with SIGBUS); replacing
// it by rename, as a save does, is safe. Deflated and big-endian files, and files that cannot be
// mapped, are read into memory.
#ifndef PLEXRA_LUMXDOSE_H
#define PLEXRA_LUMXDOSE_H

#include "keldata/kelxfer.h"
#include "plexra/lumdefine.h"
#include "plexra/lumdose.h"
#include "utcore/utcond.h"
#include "utcore/utfname.h"
#include "utcore/utvector.h"

class PLEXRA_EXPORT LumDose : public LumDoseIOD {
public:
    LumDose();
    LumDose(const LumDose &copy);
    /// Copies: the source keeps its attributes and items.
    LumDose(LumDose &&source);
    LumDose &operator=(const LumDose &copy);
    /// Copies: the source keeps its attributes and items.
    LumDose &operator=(LumDose &&source);
    ~LumDose() override;

    /// Whether the dose can be read: the image parameters (NumberOfFrames, Rows, Columns,
    /// BitsAllocated, BitsStored, HighBit, PixelRepresentation) are there and consistent, and
    /// BitsAllocated is 16 or 32. A failing test logs its message. write() refuses an invalid
    /// dose with RT_EC_InvalidObject.
    ///
    /// An absent NumberOfFrames (a dose without the multi-frame module, such as a dose plane)
    /// counts as one frame here and in every dose read; write() then writes no NumberOfFrames.
    /// A NumberOfFrames that was read from the dataset without a value fails every dose read
    /// with the getter's condition, as one that is not an integer does.
    bool isValid() override;

    /// Empties the object, as LumDoseIOD::clear does.
    void clear() override;
    /// Reads the object from the dataset, as LumDoseIOD::read does, and notes whether the
    /// dataset holds NumberOfFrames (0028,0008) at all.
    UtCondition read(KelItem &dataset) override;

    /// Loads the file and reads its dataset. By default the kind of file (with meta information
    /// or a bare dataset) and its transfer syntax are detected. A file that cannot be loaded
    /// returns the data library's condition and leaves the object as it was; a dataset of
    /// another SOP class returns RT_EC_InvalidValue, and the object is then cleared.
    virtual UtCondition loadFile(const UtFilename &fileName, E_FileReadMode readMode = ERM_autoDetect,
                                 E_TransferSyntax readXfer = EXS_Unknown);

    /// The dose of one voxel: DoseGridScaling times the stored value. On failure dose is 0.0 and
    /// the condition is that of the scaling read or of getUnscaledDose.
    virtual UtCondition getDose(double &dose, unsigned int x, unsigned int y, unsigned int frame) const;
    /// The same as a value; 0.0 when it fails.
    virtual double getDose(unsigned int x, unsigned int y, unsigned int frame) const;
    /// The stored value of one voxel. Fails, leaving value as it was, with the getter's condition
    /// when an image parameter cannot be read, RT_EC_InvalidValue when NumberOfFrames is negative,
    /// the image parameters are inconsistent, BitsAllocated is neither 16 nor 32 or the voxel lies
    /// beyond the pixel data, RT_EC_UnsupportedValue for encapsulated (compressed) pixel data and
    /// EC_IllegalParameter for a coordinate or frame not below its dimension.
    virtual UtCondition getUnscaledDose(double &value, unsigned int x, unsigned int y, unsigned int frame) const;
    /// The same as a value; 0.0 when it fails.
    virtual double getUnscaledDose(unsigned int x, unsigned int y, unsigned int frame) const;
    /// The doses of one frame, Columns * Rows values, x fastest. Fails as getUnscaledDose does
    /// (the whole frame must lie in the pixel data), with the scaling read's condition, or with
    /// EC_MemoryExhausted; image is empty on every failure.
    virtual UtCondition getDoseImage(UtVector<double> &image, unsigned int frame) const;
    /// The doses of every frame, in frame order. Every image parameter, and that all frames lie
    /// in the pixel data, is checked before the result is sized; EC_IllegalParameter for a
    /// negative NumberOfFrames, with a text naming the value. images is empty on every failure,
    /// also one of a later frame.
    virtual UtCondition getDoseImages(UtVector<UtVector<double>> &images) const;
    /// Columns, or 0 when it cannot be read.
    virtual unsigned short getDoseImageWidth() const;
    /// Rows, or 0 when it cannot be read.
    virtual unsigned short getDoseImageHeight() const;

    /// The number of frames every dose read takes: NumberOfFrames at position 0, or 1 when the
    /// dose holds none (absent, and not read from a dataset that held it); 0 is a grid without
    /// frames. A value that cannot be read fails with the condition of getNumberOfFrames, a
    /// count below 0 with RT_EC_InvalidValue, as the voxel and frame reads refuse it; the
    /// condition's text then says what is wrong with the value (empty, not an integer, or
    /// negative: NumberOfFrames (0028,0008) "-2" is negative), and numberOfFrames is left as it
    /// was. Every dose read fails for such a value too, with the same condition where it cannot
    /// be read.
    UtCondition getFrameCount(int &numberOfFrames) const;

private:
    struct ImageParameters;
    /// The image parameters of every dose operation, read at position 0 and tested; the first
    /// failing test is logged. The number of frames is set only on success.
    UtCondition getImageParameters(ImageParameters &parameters) const;
    /// The frame count as getFrameCount gives it, but a count below 0 as it stands, for the
    /// reads to test and refuse with their own conditions.
    UtCondition readFrameCount(int &numberOfFrames) const;
    /// refusal's condition with a text naming NumberOfFrames and its value, and why it is
    /// refused ("is present but empty" for an empty value).
    UtCondition frameCountRefused(const UtCondition &refusal, const char *why) const;

    /// Whether the dataset last read held NumberOfFrames, with or without a value.
    bool theNumberOfFramesRead = false;
};

#endif
