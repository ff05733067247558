#ifndef TEXTURES_TGA_H
#define TEXTURES_TGA_H

// The reader of TGA image files (18-byte little-endian header): colour-mapped
// images (types 1 and 9) with 8-bit indices and a 24-bit map, and true-colour
// images (types 2 and 10) of 24 colour bits with 0 or 8 alpha bits, raw or
// run-length encoded. Pixels stay in the file's byte order: blue, green, red,
// then alpha. Every size, index and run is checked against the file.

#include <cstdint>

class QFile;

enum : uint32_t {
    TGA_ERR_RLE_OVERRUN = 0xF7200077u,
    TGA_ERR_NO_IMAGE_DATA = 0xF7200078u,
    TGA_ERR_GREYSCALE = 0xF720007Au,
    TGA_ERR_UNSUPPORTED_TYPE = 0xF720007Bu,
    TGA_ERR_DEPTH16 = 0xF720007Cu,
    TGA_ERR_DEPTH = 0xF720007Du,
    TGA_ERR_NO_FILE = 0xF720007Eu,
    TGA_ERR_NO_IMAGE = 0xF720007Fu,
    TGA_ERR_ALPHA_BITS = 0xF7200082u,
    TGA_ERR_STILL_RLE = 0xF7200083u,
    TGA_ERR_NO_COLORMAP = 0xF7200084u,
    TGA_INFO_ALPHA_CLEARED = 0x8720012Eu,
    TGA_INFO_ALPHA_ASSUMED = 0x8720012Du,
    TGA_ERR_SHORT_READ = 38u,  // the file ended before the header or a table
};

enum : uint32_t {
    TGA_OPTION_ADD_ALPHA = 1,
    TGA_OPTION_RESOLVE_MAP = 2,
};

// Images above this many pixels are refused (0xF720007B) so that decoded
// buffers stay bounded whatever a run-length stream claims.
constexpr uint32_t TGA_MAX_PIXELS = 4096u * 4096u;

class CTgaFile {
public:
    //                  interface
    CTgaFile();
    ~CTgaFile();
    int Open(const char* fileName);
    void Close();
    int LoadImageData(uint32_t options);
    int AddAlphaChannel(const uint8_t* alpha);
    int RemoveAlphaChannels();
    int SetTopDown(int topDown);
    uint8_t* ImageTGA32Pixel();
    uint8_t* Image() const { return m_image; }
    uint32_t Width() const { return m_width; }
    uint32_t Height() const { return m_height; }
    uint32_t AlphaBits() const { return m_descriptor & 0x0F; }
    uint32_t PixelDepth() const { return m_pixelDepth; }
    uint32_t ImageType() const { return m_imageType; }
    bool IsTopDown() const { return (m_descriptor & 0x20) != 0; }

    CTgaFile(const CTgaFile&) = delete;
    CTgaFile& operator=(const CTgaFile&) = delete;

    QFile* m_file;
    uint8_t* m_image;
    uint8_t m_idLength;
    uint8_t m_colorMapType;
    uint8_t m_imageType;
    uint16_t m_colorMapFirst;
    uint16_t m_colorMapLength;
    uint8_t m_colorMapEntrySize;
    uint16_t m_xOrigin;
    uint16_t m_yOrigin;
    uint16_t m_width;
    uint16_t m_height;
    uint8_t m_pixelDepth;
    uint8_t m_descriptor;
    uint8_t* m_idField;
    uint32_t m_imageBytes;
    uint8_t* m_colorMap;

private:
    uint32_t BytesPerPixel() const { return (m_pixelDepth + 7u) / 8u; }
    uint32_t ColorMapEntryBytes() const;
    uint32_t ImageDataOffset() const;
    int ReadRaw(uint32_t bytes, uint32_t spare);
    int ReadRleImage(uint32_t options);
    int RLEDecompressImage(const uint8_t* packets, uint32_t packetBytes, uint8_t* dst);
    int ConvertColorMapped(uint32_t options);
    void FreeImage();
};

#endif
