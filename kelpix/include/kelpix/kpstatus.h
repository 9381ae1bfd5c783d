// EI_Status: whether an image can be rendered, and if not, why.
#ifndef KELPIX_KPSTATUS_H
#define KELPIX_KPSTATUS_H

#include "kelpix/kpdefine.h"

/// The state of a DicomImage, fixed when it is built, except that a bad status that comes of
/// the dataset's VOI transformation ends when the caller chooses another. Only EI_Normal renders.
enum EI_Status {
    EI_Normal = 0,           ///< the image can be rendered
    EI_InvalidObject = 1,    ///< no object, or one that is neither a file nor an item
    EI_MissingAttribute = 2, ///< a required attribute of the pixel description (or Pixel Data) is absent or empty
    EI_InvalidValue = 3,     ///< an attribute holds a value no image can have (zero rows, bits stored above bits allocated ...)
    EI_NotSupported = 4,     ///< a valid image kelpix does not render (colour, compressed, more than 16 bits ...)
    EI_MemoryExhausted = 5,  ///< memory ran out while the image was built
    EI_ShortPixelData = 6,   ///< Pixel Data is shorter than rows x columns x frames need
    EI_NoImage = 7           ///< no valid image: what a holder of images reports when it holds none
};

/// A short English text for a status ("normal", "missing attribute" ...); "unknown status" for
/// a value outside the enum.
KELPIX_EXPORT const char *kpStatusText(EI_Status status);

#endif
