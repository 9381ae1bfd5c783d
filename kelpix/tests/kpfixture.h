// Images built in memory for the kelpix tests: a pixel description and Pixel Data in an item.
#ifndef KELPIX_TESTS_KPFIXTURE_H
#define KELPIX_TESTS_KPFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include <kelpix/kelpix.h>

namespace kpfixture {

constexpr KelTagKey SamplesPerPixel(0x0028, 0x0002);
constexpr KelTagKey PhotometricInterpretation(0x0028, 0x0004);
constexpr KelTagKey NumberOfFrames(0x0028, 0x0008);
constexpr KelTagKey Rows(0x0028, 0x0010);
constexpr KelTagKey Columns(0x0028, 0x0011);
constexpr KelTagKey BitsAllocated(0x0028, 0x0100);
constexpr KelTagKey BitsStored(0x0028, 0x0101);
constexpr KelTagKey HighBit(0x0028, 0x0102);
constexpr KelTagKey PixelRepresentation(0x0028, 0x0103);
constexpr KelTagKey WindowCenter(0x0028, 0x1050);
constexpr KelTagKey WindowWidth(0x0028, 0x1051);
constexpr KelTagKey RescaleIntercept(0x0028, 0x1052);
constexpr KelTagKey RescaleSlope(0x0028, 0x1053);
constexpr KelTagKey PixelData(0x7FE0, 0x0010);

/// An image of rows x columns x frames pixels holding words (or, with 8 bits allocated,
/// bytes: the low byte of each word), MONOCHROME2, one sample, high bit bits stored less 1.
inline std::unique_ptr<KelItem> image(unsigned short rows, unsigned short columns, int frames,
                                      unsigned short allocated, unsigned short stored, bool isSigned,
                                      const std::vector<unsigned short> &words)
{
    auto item = std::make_unique<KelItem>();
    item->putAndInsertUint16(SamplesPerPixel, 1);
    item->putAndInsertString(PhotometricInterpretation, "MONOCHROME2");
    if (frames != 1)
        item->putAndInsertString(NumberOfFrames, std::to_string(frames).c_str());
    item->putAndInsertUint16(Rows, rows);
    item->putAndInsertUint16(Columns, columns);
    item->putAndInsertUint16(BitsAllocated, allocated);
    item->putAndInsertUint16(BitsStored, stored);
    item->putAndInsertUint16(HighBit, static_cast<unsigned short>(stored - 1));
    item->putAndInsertUint16(PixelRepresentation, isSigned ? 1 : 0);
    if (allocated == 8) {
        std::vector<unsigned char> bytes(words.begin(), words.end());
        bytes.resize(bytes.size() + bytes.size() % 2);
        item->putAndInsertUint8Array(PixelData, bytes.data(), bytes.size());
    } else {
        item->putAndInsertUint16Array(PixelData, words.data(), words.size());
    }
    return item;
}

/// The words first, first + 1 ... of count pixels (wrapping at 16 bits).
inline std::vector<unsigned short> ramp(std::size_t count, int first = 0)
{
    std::vector<unsigned short> words(count);
    for (std::size_t i = 0; i < count; ++i)
        words[i] = static_cast<unsigned short>(first + static_cast<int>(i));
    return words;
}

/// Frame frame of the image rendered at 8 bits; empty when rendering fails.
inline std::vector<unsigned char> render(DicomImage &image, unsigned long frame = 0)
{
    std::vector<unsigned char> out(image.getOutputDataSize(8));
    if (out.empty() || image.getOutputData(out.data(), out.size(), 8, frame, 0) == 0)
        return {};
    return out;
}

} // namespace kpfixture

#endif
