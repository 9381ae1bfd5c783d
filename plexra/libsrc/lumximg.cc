/*
 * Joins the attributes of a DICOM image object to a DicomImage that renders its pixels. The source
 * is either a file held in FileFormat or an item owned through Dataset; both loading paths drop
 * the old source, read the attributes and then build Image on the new one. Image must not outlive
 * its source, and a failure on the way clears image and attributes together. The remaining methods
 * forward to Image, with a fixed answer when there is none.
 */
#include "plexra/lumximg.h"

#include <new>
#include <stdexcept>

#include "keldata/kelitem.h"

LumImage::LumImage() = default;

LumImage::~LumImage()
{
    reset();
}

void LumImage::clear()
{
    reset();
    LumImageIOD::clear();
}

void LumImage::reset()
{
    // The image goes first: it was built on the item or the file.
    delete Image;
    Image = nullptr;
    delete Dataset;
    Dataset = nullptr;
    FileFormat.clear();
}

UtCondition LumImage::loadFile(const UtFilename &fileName, E_FileReadMode readMode, E_TransferSyntax readXfer)
{
    reset();
    UtCondition result = FileFormat.loadFile(fileName, readXfer, EGL_noChange, 4096, readMode);
    // The object class's own read: its clear leaves the file in place.
    if (result.good())
        result = LumImageIOD::read(*FileFormat.getDataset());
    if (result.good())
        result = buildImage(FileFormat.getDataset(), FileFormat.getDataset()->getOriginalXfer());
    if (result.bad())
        clear();
    return result;
}

// Takes ownership of the item: a later reset deletes it, and so does this call if reading or
// building fails, so the caller must not touch it after such a failure. Null is refused before
// anything held is changed.
UtCondition LumImage::read(KelItem *item)
{
    if (!item)
        return EC_IllegalParameter;
    // The item held already is read again: reset must not delete it.
    if (item == Dataset)
        Dataset = nullptr;
    reset();
    Dataset = item;
    UtCondition result = LumImageIOD::read(*Dataset);
    if (result.good())
        result = buildImage(Dataset, EXS_Unknown);
    if (result.bad())
        clear();
    return result;
}

UtCondition LumImage::read(KelItem &)
{
    return EC_IllegalCall;
}

// Only lack of memory counts as failure. An image with another bad status is kept and gives
// EC_Normal, so callers have to ask getStatus as well.
UtCondition LumImage::buildImage(KelObject *object, E_TransferSyntax xfer)
{
    Image = new (std::nothrow) DicomImage(object, xfer, KIF_ClampFrameRange, 0, 0);
    // An image that could not allocate its own tables renders nothing, for want of memory alone.
    return Image && Image->getStatus() != EI_MemoryExhausted ? EC_Normal : EC_MemoryExhausted;
}

// DicomImage answers with an int: 0 becomes RT_EC_UnsupportedValue, while 1 and 2 both become
// EC_Normal.
UtCondition LumImage::statusToCondition(const int status)
{
    return status == 0 ? RT_EC_UnsupportedValue : EC_Normal;
}

EI_Status LumImage::getStatus() const
{
    return Image ? Image->getStatus() : EI_NoImage;
}

unsigned long LumImage::getWidth() const
{
    return Image ? Image->getWidth() : 0;
}

unsigned long LumImage::getHeight() const
{
    return Image ? Image->getHeight() : 0;
}

int LumImage::getDepth() const
{
    return Image ? Image->getDepth() : 0;
}

unsigned long LumImage::getFrameCount() const
{
    return Image ? Image->getFrameCount() : 0;
}

// Without an image both values are 0 and the result is still EC_Normal; the setters below likewise
// do nothing and return EC_Normal.
UtCondition LumImage::getWindow(double &centre, double &width)
{
    centre = 0.0;
    width = 0.0;
    return Image ? statusToCondition(Image->getWindow(centre, width)) : EC_Normal;
}

UtCondition LumImage::setWindow(const double centre, const double width)
{
    return Image ? statusToCondition(Image->setWindow(centre, width)) : EC_Normal;
}

UtCondition LumImage::setHistogramWindow(const double thresh)
{
    return Image ? statusToCondition(Image->setHistogramWindow(thresh)) : EC_Normal;
}

UtCondition LumImage::setMinMaxWindow(const int idx)
{
    return Image ? statusToCondition(Image->setMinMaxWindow(idx)) : EC_Normal;
}

UtCondition LumImage::setNoVoiTransformation()
{
    return Image ? statusToCondition(Image->setNoVoiTransformation()) : EC_Normal;
}

UtCondition LumImage::setRoiWindow(const unsigned long left, const unsigned long top, const unsigned long width,
                                   const unsigned long height, const unsigned long frame)
{
    return Image ? statusToCondition(Image->setRoiWindow(left, top, width, height, frame)) : EC_Normal;
}

UtCondition LumImage::getOutputData(UtVector<unsigned char> &data, const unsigned long frame)
{
    // Emptied first, so that a missing image or a failed allocation leaves no earlier frame
    // behind.
    data.clear();
    if (!Image)
        return RT_EC_UnsupportedValue;
    const unsigned long size = Image->getOutputDataSize(8);
    try {
        data.resize(size);
    } catch (const std::bad_alloc &) {
        return EC_MemoryExhausted;
    } catch (const std::length_error &) {
        return EC_MemoryExhausted;
    }
    // An empty vector has no first element to point at: the image is asked with no buffer.
    return statusToCondition(Image->getOutputData(size ? data.data() : nullptr, size, 8, frame, 0));
}
