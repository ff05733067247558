/*
 * Loads a TGA file in two stages and then reshapes its pixels in memory. Open parses the header
 * and tables and keeps the file open; LoadImageData later seeks to the pixels, unpacks run-length
 * data and resolves the colour map on request. The alpha and row-order methods work on the loaded
 * buffer. The header fields double as the description of m_image, so a step that changes the
 * pixels also updates the type, depth, descriptor or byte count that the next step tests. Failures
 * return 0 or null, in most cases with a code in the last error.
 */
#include "textures/Tga.h"

#include <cstring>

#include "archive/Archive.h"
#include "base/Quarn.h"

namespace {

// Reads exactly `bytes` or fails.
bool ReadExact(QFile* file, void* buffer, uint32_t bytes) {
    uint32_t read = 0;
    // A request for zero bytes succeeds without touching the file, which lets Open pass an empty
    // colour map through here.
    return bytes == 0 || (QFile::Read(file, buffer, bytes, &read, nullptr, nullptr) && read == bytes);
}

// Returning 0 lets int methods end with "return Fail(code)"; methods that return a pointer call it
// and then return null themselves.
int Fail(uint32_t code) {
    QErrSetLastError(code);
    return 0;
}

}  // namespace

CTgaFile::CTgaFile()
    : m_file(nullptr),
      m_image(nullptr),
      m_idLength(0),
      m_colorMapType(0),
      m_imageType(0),
      m_colorMapFirst(0),
      m_colorMapLength(0),
      m_colorMapEntrySize(0),
      m_xOrigin(0),
      m_yOrigin(0),
      m_width(0),
      m_height(0),
      m_pixelDepth(0),
      m_descriptor(0),
      m_idField(nullptr),
      m_imageBytes(0),
      m_colorMap(nullptr) {}

CTgaFile::~CTgaFile() { Close(); }

// Nulling the pointer makes repeated calls harmless and lets LoadImageData run again, as it
// refuses to start while an image is held.
void CTgaFile::FreeImage() {
    if (m_image) {
        QFREE(m_image);
        m_image = nullptr;
    }
}

/// Frees the image, closes the file, frees the identification field and map.
void CTgaFile::Close() {
    FreeImage();
    if (m_file) {
        QFile::Close(m_file);
        m_file = nullptr;
    }
    if (m_idField) {
        QFREE(m_idField);
        m_idField = nullptr;
    }
    if (m_colorMap) {
        QFREE(m_colorMap);
        m_colorMap = nullptr;
    }
}

/// Bytes of one colour-map entry as stored: 3 for a 24-bit map.
uint32_t CTgaFile::ColorMapEntryBytes() const {
    // Works per colour channel and caps each at 8 bits: a 24-bit entry gives 24 / 3 = 8, then 8 *
    // 3 / 8 = 3 bytes.
    uint32_t perChannel = m_colorMapEntrySize / 3u;
    perChannel = perChannel < 8 ? perChannel : 8;
    return perChannel * 3u / 8u;
}

// The pixels follow the 18-byte header, the identification field and the map. With a 10-byte field
// and 256 three-byte entries that is 18 + 10 + 768 = 796. A map length in the header counts for
// nothing when the map type is 0.
uint32_t CTgaFile::ImageDataOffset() const {
    return 18u + m_idLength + uint32_t(m_colorMapType ? m_colorMapLength : 0) * ColorMapEntryBytes();
}

/// Opens the file and reads the header, identification field and colour map.
int CTgaFile::Open(const char* fileName) {
    if (!fileName) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("filename");
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    if (!*fileName) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("*filename");
        QErrSetLastError(QERR_INVALID_PARAM);
        return 0;
    }
    // Drops what an earlier Open left, so one object can read several files. The argument checks
    // above come first, so a null or empty name leaves the current image untouched.
    Close();
    if (!QFile::Open(fileName, &m_file)) {
        // Keeps a later Close from closing a handle that was never opened.
        m_file = nullptr;
        return 0;
    }
    uint8_t header[18];
    if (!ReadExact(m_file, header, sizeof header)) {
        return Fail(TGA_ERR_SHORT_READ);
    }
    m_idLength = header[0];
    m_colorMapType = header[1];
    m_imageType = header[2];
    m_colorMapFirst = QLoadU16(header + 3);
    m_colorMapLength = QLoadU16(header + 5);
    m_colorMapEntrySize = header[7];
    m_xOrigin = QLoadU16(header + 8);
    m_yOrigin = QLoadU16(header + 10);
    m_width = QLoadU16(header + 12);
    m_height = QLoadU16(header + 14);
    m_pixelDepth = header[16];
    m_descriptor = header[17];
    if (m_idLength) {
        m_idField = static_cast<uint8_t*>(QALLOC(m_idLength));
        if (!ReadExact(m_file, m_idField, m_idLength)) {
            return Fail(TGA_ERR_SHORT_READ);
        }
    }
    if (m_colorMapType) {
        uint32_t bytes = uint32_t(m_colorMapLength) * ColorMapEntryBytes();
        // At least one byte is requested, so an empty map does not ask for a zero-sized block.
        m_colorMap = static_cast<uint8_t*>(QALLOC(bytes ? bytes : 1));
        if (!ReadExact(m_file, m_colorMap, bytes)) {
            return Fail(TGA_ERR_SHORT_READ);
        }
    }
    // A 24-bit pixel has no room for 8 alpha bits beside 24 colour bits. The alpha count is taken
    // as wrong and cleared, because LoadImageData would otherwise compute 24 - 8 = 16 colour bits
    // and refuse the file. The code set here is informational: Open still returns 1.
    if (m_pixelDepth == 24 && (m_descriptor & 0x0F) == 8) {
        m_descriptor = uint8_t(m_descriptor & 0xF0);
        QErrSetLastError(TGA_INFO_ALPHA_CLEARED);
    }
    return 1;
}

/// Reads `bytes` of image data behind `spare` bytes of a new image buffer.
int CTgaFile::ReadRaw(uint32_t bytes, uint32_t spare) {
    // The offset is at most 18 + 255 + 65535 * 3 = 196878, so the cast to a signed value cannot
    // change it.
    if (QFile::SetFilePointer(m_file, int32_t(ImageDataOffset()), nullptr, 0) == 0xFFFFFFFFu) {
        return Fail(TGA_ERR_SHORT_READ);
    }
    m_image = static_cast<uint8_t*>(QALLOC(bytes + spare));
    if (!ReadExact(m_file, m_image + spare, bytes)) {
        FreeImage();
        return Fail(TGA_ERR_SHORT_READ);
    }
    return 1;
}

/// Reads the pixels: raw or run-length, resolving the colour map on option 2
/// and adding an opaque alpha channel on option 1.
int CTgaFile::LoadImageData(uint32_t options) {
    if (m_image) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("m_image == 0");
        return 0;
    }
    if (!m_file) {
        return Fail(TGA_ERR_NO_FILE);
    }
    // The product is formed in 64 bits and bounded before anything is allocated. At the limit of
    // 16777216 pixels, four bytes each make 64 MiB, so the 32-bit size arithmetic in the later
    // steps cannot wrap.
    uint64_t pixels = uint64_t(m_width) * m_height;
    if (pixels == 0) {
        return Fail(TGA_ERR_NO_IMAGE_DATA);
    }
    if (pixels > TGA_MAX_PIXELS) {
        return Fail(TGA_ERR_UNSUPPORTED_TYPE);
    }
    m_imageBytes = uint32_t(pixels) * BytesPerPixel();
    uint32_t alphaBits = m_descriptor & 0x0F;
    switch (m_imageType) {
        case 0: return Fail(TGA_ERR_NO_IMAGE_DATA);
        case 3:
        case 11: return Fail(TGA_ERR_GREYSCALE);
        case 1:
        case 9: {
            if (!m_colorMapType || !m_colorMap) {
                return Fail(TGA_ERR_NO_COLORMAP);
            }
            // Only 8-bit indices into a 24-bit map are supported.
            if (m_pixelDepth != 8 || ColorMapEntryBytes() != 3) {
                return Fail(TGA_ERR_UNSUPPORTED_TYPE);
            }
            // The run-length reader gets 0 instead of the options because the pixels are still
            // one-byte indices here; alpha may be added only after ConvertColorMapped has turned
            // them into colours. Without the resolve option the caller receives the bare indices.
            int ok = m_imageType == 1 ? ReadRaw(m_imageBytes, 0) : ReadRleImage(0);
            if (ok && (options & TGA_OPTION_RESOLVE_MAP)) {
                ok = ConvertColorMapped(options);
            }
            return ok;
        }
        case 2:
        case 10: {
            // Exactly 24 bits must remain after alpha: 24 with 0 and 32 with 8 pass, while a
            // 32-bit file that declares 0 alpha bits is refused.
            if (m_pixelDepth < alphaBits || m_pixelDepth - alphaBits != 24) {
                return Fail(m_pixelDepth == 16 ? TGA_ERR_DEPTH16 : TGA_ERR_DEPTH);
            }
            if (m_imageType == 10) {
                return ReadRleImage(options);
            }
            if ((options & TGA_OPTION_ADD_ALPHA) && alphaBits == 0) {
                if (!ReadRaw(m_imageBytes, 0)) {
                    return 0;
                }
                return AddAlphaChannel(nullptr);
            }
            return ReadRaw(m_imageBytes, 0);
        }
        default: return Fail(TGA_ERR_UNSUPPORTED_TYPE);
    }
}

/// Reads the rest of the file as packets and decodes them into the image.
int CTgaFile::ReadRleImage(uint32_t options) {
    bool addAlpha = (options & TGA_OPTION_ADD_ALPHA) && (m_descriptor & 0x0F) == 0;
    uint32_t offset = ImageDataOffset();
    uint32_t fileSize = QFile::GetFileSize(m_file, nullptr);
    if (fileSize == 0xFFFFFFFFu || fileSize <= offset) {
        return Fail(TGA_ERR_RLE_OVERRUN);
    }
    // The header holds no packed length, so everything up to the end of the file is read. Bytes
    // behind the last packet do no harm, since decoding stops at the pixel count.
    uint32_t packetBytes = fileSize - offset;
    if (QFile::SetFilePointer(m_file, int32_t(offset), nullptr, 0) == 0xFFFFFFFFu) {
        return Fail(TGA_ERR_SHORT_READ);
    }
    auto* packets = static_cast<uint8_t*>(QALLOC(packetBytes));
    if (!ReadExact(m_file, packets, packetBytes)) {
        QFREE(packets);
        return Fail(TGA_ERR_SHORT_READ);
    }
    m_image = static_cast<uint8_t*>(QALLOC(m_imageBytes));
    int ok = RLEDecompressImage(packets, packetBytes, m_image);
    QFREE(packets);
    if (!ok) {
        FreeImage();
        return 0;
    }
    if (addAlpha) {
        return AddAlphaChannel(nullptr);
    }
    return 1;
}

/// Decodes run-length packets; runs past the image or data that end before
/// it is complete fail with 0xF7200077 and write nothing outside the image.
int CTgaFile::RLEDecompressImage(const uint8_t* packets, uint32_t packetBytes, uint8_t* dst) {
    QASSERT(packets);
    uint32_t remaining = uint32_t(m_width) * m_height;
    uint32_t bpp = BytesPerPixel();
    uint32_t in = 0;
    while (remaining) {
        if (in >= packetBytes) {
            return Fail(TGA_ERR_RLE_OVERRUN);
        }
        uint32_t header = packets[in++];
        // The low seven bits store the count less one and the top bit marks a run. With 3-byte
        // pixels, 0x82 repeats one 3-byte pixel three times, while 0x02 is followed by three
        // separate pixels, 9 bytes.
        uint32_t count = (header & 0x7F) + 1;
        if (count > remaining) {
            return Fail(TGA_ERR_RLE_OVERRUN);
        }
        uint32_t dataBytes = (header & 0x80) ? bpp : count * bpp;
        // Since in never exceeds packetBytes, this subtraction cannot wrap.
        if (packetBytes - in < dataBytes) {
            return Fail(TGA_ERR_RLE_OVERRUN);
        }
        if (header & 0x80) {
            for (uint32_t i = 0; i < count; ++i) {
                std::memcpy(dst, packets + in, bpp);
                dst += bpp;
            }
        } else {
            std::memcpy(dst, packets + in, dataBytes);
            dst += dataBytes;
        }
        in += dataBytes;
        remaining -= count;
    }
    // Types 9 and 10 become 1 and 2, their raw counterparts. AddAlphaChannel and SetTopDown reject
    // types 9 to 11, so this must happen before they run.
    m_imageType = uint8_t(m_imageType - 8);
    return 1;
}

/// Replaces each index by its 3-byte map entry; an index outside the map
/// fails the load (0xF7200084) instead of reading past it.
int CTgaFile::ConvertColorMapped(uint32_t options) {
    uint32_t addAlpha = (options & TGA_OPTION_ADD_ALPHA) ? 1 : 0;
    uint32_t pixels = uint32_t(m_width) * m_height;
    auto* out = static_cast<uint8_t*>(QALLOC(pixels * 3));
    for (uint32_t k = 0; k < pixels; ++k) {
        uint32_t index = m_image[k];
        // Map entries are numbered from m_colorMapFirst. With first 16 and length 16, index 20
        // takes entry 4 at byte 12, and index 40 fails because 24 >= 16. Testing the lower bound
        // first keeps the subtraction from wrapping.
        if (index < m_colorMapFirst || index - m_colorMapFirst >= m_colorMapLength) {
            QFREE(out);
            return Fail(TGA_ERR_NO_COLORMAP);
        }
        std::memcpy(out + 3 * k, m_colorMap + 3 * (index - m_colorMapFirst), 3);
    }
    FreeImage();
    QFREE(m_colorMap);
    m_colorMap = nullptr;
    m_image = out;
    // From here on the image must pass for a plain 24-bit true-colour one without alpha, or
    // AddAlphaChannel would try to strip a channel that is not there.
    m_colorMapType = 0;
    m_colorMapLength = 0;
    m_imageType = 2;
    m_pixelDepth = 24;
    m_descriptor = uint8_t(m_descriptor & 0xF0);
    m_imageBytes = pixels * 3;
    if (addAlpha) {
        return AddAlphaChannel(nullptr);
    }
    return 1;
}

/// One more byte per pixel: the next alpha byte, or 0xFF without alpha bytes.
int CTgaFile::AddAlphaChannel(const uint8_t* alpha) {
    // A non-null alpha array must hold width times height bytes, in the image's current row order.
    if (!m_image) {
        return Fail(TGA_ERR_NO_IMAGE);
    }
    if (m_imageType >= 9 && m_imageType <= 11) {
        return Fail(TGA_ERR_STILL_RLE);
    }
    // Existing alpha is removed first, so it is replaced and a 32-bit image does not grow to five
    // bytes per pixel.
    if ((m_descriptor & 0x0F) && !RemoveAlphaChannels()) {
        return 0;
    }
    uint32_t pixels = uint32_t(m_width) * m_height;
    uint32_t bpp = BytesPerPixel();
    auto* out = static_cast<uint8_t*>(QALLOC(pixels * (bpp + 1)));
    for (uint32_t k = 0; k < pixels; ++k) {
        std::memcpy(out + k * (bpp + 1), m_image + k * bpp, bpp);
        out[k * (bpp + 1) + bpp] = alpha ? alpha[k] : 0xFF;
    }
    FreeImage();
    m_image = out;
    m_pixelDepth = uint8_t(m_pixelDepth + 8);
    m_descriptor = uint8_t((m_descriptor & 0xF0) | 8);
    m_imageBytes = pixels * (bpp + 1);
    return 1;
}

/// Drops an 8-bit alpha channel in place.
int CTgaFile::RemoveAlphaChannels() {
    uint32_t alphaBits = m_descriptor & 0x0F;
    if (alphaBits == 0) {
        if (m_pixelDepth == 24) {
            return 1;
        }
        QErrSetLastError(TGA_INFO_ALPHA_ASSUMED);
        // Depth 32 yields 8 assumed alpha bits and goes on; depth 8 yields 0 and fails the next
        // test.
        alphaBits = m_pixelDepth > 24 ? m_pixelDepth - 24u : 0u;
        m_descriptor = uint8_t((m_descriptor & 0xF0) | (alphaBits & 0x0F));
    }
    if (alphaBits != 8) {
        return Fail(TGA_ERR_ALPHA_BITS);
    }
    if (m_image) {
        uint32_t pixels = uint32_t(m_width) * m_height;
        uint32_t bpp = BytesPerPixel();
        for (uint32_t k = 0; k < pixels; ++k) {
            // Pixels move towards the front in ascending order, so no unread pixel is overwritten.
            // Source and target can overlap (pixel 1 of a 32-bit image moves from byte 4 to byte
            // 3), hence memmove. Alpha is the last byte of each pixel, so the colours survive.
            std::memmove(m_image + k * (bpp - 1), m_image + k * bpp, bpp - 1);
        }
        m_imageBytes = pixels * (bpp - 1);
    }
    m_pixelDepth = uint8_t(m_pixelDepth - 8);
    m_descriptor = uint8_t(m_descriptor & 0xF0);
    return 1;
}

/// Reverses the rows when the orientation bit does not match.
int CTgaFile::SetTopDown(int topDown) {
    // A matching orientation succeeds at once, even with no image loaded.
    if (IsTopDown() == (topDown != 0)) {
        return 1;
    }
    if (m_imageType >= 9 && m_imageType <= 11) {
        return Fail(TGA_ERR_STILL_RLE);
    }
    if (!m_image) {
        return Fail(TGA_ERR_NO_IMAGE);
    }
    uint32_t rowBytes = uint32_t(m_width) * BytesPerPixel();
    auto* out = static_cast<uint8_t*>(QALLOC(rowBytes * m_height));
    for (uint32_t y = 0; y < m_height; ++y) {
        // With four rows, output row 0 comes from row 3 and row 3 from row 0.
        std::memcpy(out + size_t(y) * rowBytes, m_image + size_t(m_height - 1 - y) * rowBytes, rowBytes);
    }
    FreeImage();
    m_image = out;
    m_descriptor = uint8_t(topDown ? (m_descriptor | 0x20) : (m_descriptor & ~0x20));
    return 1;
}

/// The image when it has 32-bit pixels.
uint8_t* CTgaFile::ImageTGA32Pixel() {
    if (!m_image) {
        Fail(TGA_ERR_NO_IMAGE);
        return nullptr;
    }
    if (m_pixelDepth != 32) {
        Fail(TGA_ERR_DEPTH);
        return nullptr;
    }
    return m_image;
}
