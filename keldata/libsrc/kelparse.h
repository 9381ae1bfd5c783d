// The decoder of KelFileFormat: turns the bytes of a whole file into meta information and a
// dataset whose values are slices of the file's buffer or mapping.
#ifndef KELDATA_KELPARSE_H
#define KELDATA_KELPARSE_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "keldata/keldset.h"
#include "keldata/kelmeta.h"
#include "keldata/kelvalue.h"
#include "keldata/kelxfer.h"

/// The lengths and tags that reading and writing both go by.
constexpr std::uint32_t kUndefinedLength = 0xFFFFFFFFu;
constexpr KelTagKey kItemDelimiter(0xFFFE, 0xE00D);
constexpr KelTagKey kSequenceDelimiter(0xFFFE, 0xE0DD);
constexpr KelTagKey kPixelData(0x7FE0, 0x0010);
constexpr KelTagKey kBitsAllocated(0x0028, 0x0100);
constexpr KelTagKey kPixelRepresentation(0x0028, 0x0103);

/// Drops a reference to a buffer.
struct KelBufferUnref {
    void operator()(KelBuffer *buffer) const { buffer->unref(); }
};

/// A reference to a buffer, dropped on every way out of its scope, an exception included.
using KelBufferRef = std::unique_ptr<KelBuffer, KelBufferUnref>;

/// Decodes the first length bytes of buffer (a file with preamble and meta group, a meta group
/// without preamble, or a bare dataset) into meta and dataset, which must be empty. The caller
/// keeps its reference to buffer; values take their own. Big-endian values are swapped in place
/// in the buffer, so it must not be shared yet; a mapping is copied into a buffer first when
/// values need swapping or the dataset is deflated. On failure meta and dataset may hold a part
/// of what was read; the caller clears them.
UtCondition kelDecodeFile(KelBuffer *buffer, std::size_t length, E_TransferSyntax readXfer,
                          E_GrpLenEncoding groupLength, E_FileReadMode readMode,
                          KelMetaInfo &meta, KelDataset &dataset);

/// Inflates a raw deflate stream into a new buffer (outLength bytes used; null when empty).
/// The output is bounded by a multiple of the input and by the largest buffer keldata holds.
UtCondition kelInflate(const unsigned char *data, std::size_t length, KelBuffer *&out,
                       std::size_t &outLength);

/// The VR that a reader taking an element's VR from the dictionary gives an element of that tag:
/// in implicit VR, or (storedAsUN) for a value stored as UN in explicit VR, whose bytes are the
/// implicit VR little endian encoding of that VR. The reader and the saves, which must know what
/// a reload reads, go by this alone. What the dictionary leaves open is resolved as follows:
/// - "OB or OW": Pixel Data is OB for a bitsAllocated of 8 (that of its item so far, 0 when
///   unknown), else OW; stored as UN it stays UN until a Bits Allocated is known. Other such
///   tags are OW, stored as UN UN.
/// - "US or SS": SS for a pixelRepresentation (in force in its item, -1 when unknown) of 1, else
///   US; stored as UN, US for 0 and UN while unknown. A lookup table descriptor is always US,
///   since its first value counts entries.
/// - "US or SS or OW" and "US or OW": US; stored as UN, UN.
/// Tags the dictionary does not know, and private tags stored as UN, are UN. waits, where given,
/// tells whether the reader knows that VR only at the end of the element's item: "US or SS" (but
/// a lookup table descriptor) waits on the item's Pixel Representation, and Pixel Data stored as
/// UN without a Bits Allocated before it on one that follows.
KelEVR kelReaderVR(const KelTagKey &key, bool storedAsUN, unsigned bitsAllocated, int pixelRepresentation,
                   bool *waits = nullptr);

/// Reads a value stored as UN in explicit VR under the tag of a sequence, length bytes at data
/// and the padding byte pad after an odd length, as the items of that sequence, as the reader
/// tries to (in either little endian encoding), in an item at that depth: EC_Normal when they
/// read as items, the condition of the failed read otherwise.
UtCondition kelReadItemsOf(const KelTagKey &key, const unsigned char *data, std::uint32_t length, char pad,
                           unsigned depth);

/// Bytes per unit when a value of that VR changes byte order (AT: each 16-bit half); 1 when
/// the value is bytes or text.
unsigned kelSwapWidth(KelEVR vr);

/// The same for the value of an element: native Pixel Data goes by its word size, BitsAllocated
/// of its item (0 when unknown), whatever VR (OB or OW) holds it.
unsigned kelValueSwapWidth(const KelTagKey &key, KelEVR vr, unsigned bitsAllocated);

#endif
