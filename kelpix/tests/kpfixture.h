// Images built in memory for the kelpix tests: a pixel description and Pixel Data in an item.
#ifndef KELPIX_TESTS_KPFIXTURE_H
#define KELPIX_TESTS_KPFIXTURE_H

#include <memory>
#include <string>
#include <vector>

#include <kelpix/kelpix.h>

namespace kpfixture {

/// The tag of a dictionary keyword.
inline KelTagKey tag(const char *keyword)
{
    const KelDictEntry *entry = KelDictionary::findEntry(keyword);
    return entry ? KelTagKey(entry->group, entry->element) : KelTagKey();
}

inline const KelTagKey SamplesPerPixel = tag("SamplesPerPixel");
inline const KelTagKey PhotometricInterpretation = tag("PhotometricInterpretation");
inline const KelTagKey NumberOfFrames = tag("NumberOfFrames");
inline const KelTagKey Rows = tag("Rows");
inline const KelTagKey Columns = tag("Columns");
inline const KelTagKey BitsAllocated = tag("BitsAllocated");
inline const KelTagKey BitsStored = tag("BitsStored");
inline const KelTagKey HighBit = tag("HighBit");
inline const KelTagKey PixelRepresentation = tag("PixelRepresentation");
inline const KelTagKey WindowCenter = tag("WindowCenter");
inline const KelTagKey WindowWidth = tag("WindowWidth");
inline const KelTagKey RescaleIntercept = tag("RescaleIntercept");
inline const KelTagKey RescaleSlope = tag("RescaleSlope");
inline const KelTagKey VOILUTFunction = tag("VOILUTFunction");
inline const KelTagKey ModalityLUTSequence = tag("ModalityLUTSequence");
inline const KelTagKey VOILUTSequence = tag("VOILUTSequence");
inline const KelTagKey LUTDescriptor = tag("LUTDescriptor");
inline const KelTagKey LUTData = tag("LUTData");
inline const KelTagKey PresentationLUTShape = tag("PresentationLUTShape");
inline const KelTagKey PresentationLUTSequence = tag("PresentationLUTSequence");
inline const KelTagKey PixelData = tag("PixelData");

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

/// Puts a LUT sequence of one item: the descriptor's values (none left out when empty) and the
/// LUT Data words (none when empty).
inline void putLut(KelItem &holder, const KelTagKey &sequenceKey, const std::vector<unsigned short> &descriptor,
                   const std::vector<unsigned short> &data)
{
    auto *sequence = new KelSequenceOfItems(KelTag(sequenceKey));
    auto *lut = new KelItem();
    if (!descriptor.empty()) {
        KelElement *values = kelNewElement(KelTag(LUTDescriptor));
        for (std::size_t i = 0; i < descriptor.size(); ++i)
            values->putUint16(descriptor[i], i);
        lut->insert(values, true);
    }
    if (!data.empty())
        lut->putAndInsertUint16Array(LUTData, data.data(), data.size());
    sequence->append(lut);
    holder.insert(sequence, true);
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
