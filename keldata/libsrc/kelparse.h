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

/// Bytes per unit when a value of that VR changes byte order (AT: each 16-bit half); 1 when
/// the value is bytes or text.
unsigned kelSwapWidth(KelEVR vr);

/// The same for the value of an element: native Pixel Data goes by its word size, BitsAllocated
/// of its item (0 when unknown), whatever VR (OB or OW) holds it.
unsigned kelValueSwapWidth(const KelTagKey &key, KelEVR vr, unsigned bitsAllocated);

#endif
