/*
 * Turns a list of in-memory files into one archive image, builds that image completely in a byte
 * vector and puts it on disk in a single step. Each file is cut into pieces, and each piece is
 * compressed or left raw, then enciphered once its place in the image is known. Hash table, block
 * table and header follow in that order, because each needs offsets fixed by the step before. The
 * encoder also records what its output decodes to, so the expected contents come from the same run
 * of decisions as the stored bytes. Compressed loose files share the MD5 helper and the disk
 * writer.
 */
#include "tools/kafwrite/KafWriter.h"

#include <md5.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "archive/Archive.h"

namespace {

// When sectorOffsets is not empty, bytes starts with that same table in little-endian form. The
// plain copy is kept so that sectors can still be found while the table itself is being
// enciphered.
struct Encoded {
    std::vector<uint8_t> bytes;           // what goes into the archive (before the cipher)
    std::vector<uint8_t> expected;        // what the reader delivers
    std::vector<uint32_t> sectorOffsets;  // compressed sector files: the offset table
};

// ADPCM works on whole 16-bit samples: 2 bytes for mono, 4 for a stereo pair. The ADPCM encoder
// returns nothing for other sizes, and an empty result would pass the "smaller than the source"
// test in EncodePiece and lose the data, so such a piece is kept raw instead. A 4098-byte stereo
// piece, for example, is refused.
bool SectorUsable(uint8_t mask, size_t size) {
    if ((mask & QCOMP_ADPCM_MONO) && (size < 2 || size % 2 != 0)) {
        return false;
    }
    if ((mask & QCOMP_ADPCM_STEREO) && (size < 4 || size % 4 != 0)) {
        return false;
    }
    return true;
}

// One piece (a sector or a single unit) in its stored form.
std::vector<uint8_t> EncodePiece(const KafWriteFile& f, const uint8_t* data, size_t size,
                                 std::vector<uint8_t>* expected) {
    std::vector<uint8_t> raw(data, data + size);
    *expected = raw;
    if (size == 0) {
        return raw;
    }
    std::vector<uint8_t> out;
    std::vector<uint8_t> decoded;
    if (f.flags & KAF_FILE_COMPRESS) {
        if (!SectorUsable(f.methods, size)) {
            return raw;
        }
        out = KafCompressSector(data, size, f.methods, f.huffmanType, &decoded);
    } else if (f.flags & KAF_FILE_IMPLODE) {
        out = KafImplode(data, size, true, 6);
        decoded = raw;
    } else {
        return raw;
    }
    // Compression is kept only when it saves at least one byte. A stored length equal to the plain
    // length therefore always means raw bytes, and no piece outgrows its source. The expected
    // bytes are replaced only past this point, so a lossy method that was rejected still reports
    // the exact input.
    if (out.size() >= size) {
        return raw;
    }
    *expected = decoded;
    return out;
}

Encoded EncodeFile(const KafWriteFile& f, uint32_t sectorSize) {
    Encoded e;
    const std::vector<uint8_t>& d = f.data;
    bool compressed = (f.flags & KAF_FILE_COMPRESS_MASK) != 0;
    // Single units and uncompressed files carry no offset table; the empty sectorOffsets tells
    // EncipherFile so.
    if ((f.flags & KAF_FILE_SINGLE_UNIT) || !compressed) {
        if (f.flags & KAF_FILE_SINGLE_UNIT) {
            e.bytes = EncodePiece(f, d.data(), d.size(), &e.expected);
        } else {
            e.bytes = d;
            e.expected = d;
        }
        return e;
    }
    // Rounds up to whole sectors. With 10000 bytes and 4096-byte sectors, count is 3, the table
    // has 4 entries and the first sector starts at offset 16; the last sector holds the remaining
    // 1808 bytes. An empty file gives count 0 and a table with the single entry 4.
    uint32_t count = uint32_t((d.size() + sectorSize - 1) / sectorSize);
    std::vector<std::vector<uint8_t>> pieces;
    uint32_t offset = (count + 1) * 4;
    e.sectorOffsets.push_back(offset);
    for (uint32_t i = 0; i < count; ++i) {
        size_t start = size_t(i) * sectorSize;
        size_t n = d.size() - start < sectorSize ? d.size() - start : sectorSize;
        std::vector<uint8_t> expected;
        pieces.push_back(EncodePiece(f, d.data() + start, n, &expected));
        e.expected.insert(e.expected.end(), expected.begin(), expected.end());
        offset += uint32_t(pieces.back().size());
        // Each entry is the end of one sector and the start of the next, so the final entry equals
        // the total stored size.
        e.sectorOffsets.push_back(offset);
    }
    e.bytes.resize((count + 1) * 4);
    for (size_t k = 0; k < e.sectorOffsets.size(); ++k) {
        QStoreU32(e.bytes.data() + k * 4, e.sectorOffsets[k]);
    }
    for (const auto& p : pieces) {
        e.bytes.insert(e.bytes.end(), p.begin(), p.end());
    }
    return e;
}

// Enciphers a file's stored bytes in place as the reader expects them.
void EncipherFile(const KafWriteFile& f, Encoded* e, uint32_t key, uint32_t sectorSize) {
    using Quarn::QFile::Encipher;
    if (f.flags & KAF_FILE_SINGLE_UNIT) {
        Encipher(e->bytes.data(), uint32_t(e->bytes.size()), key);
        return;
    }
    if (!e->sectorOffsets.empty()) {
        // Every sector has its own key, the file key plus its index. The limits come from the
        // plain offset list, not from the bytes being changed.
        for (size_t i = 0; i + 1 < e->sectorOffsets.size(); ++i) {
            uint32_t s = e->sectorOffsets[i];
            Encipher(e->bytes.data() + s, e->sectorOffsets[i + 1] - s, key + uint32_t(i));
        }
        // The table takes the key just before that of sector 0, so no sector shares it.
        Encipher(e->bytes.data(), uint32_t(e->sectorOffsets.size() * 4), key - 1);
        return;
    }
    // Without a table the sector borders follow from the sector size alone, and the last piece may
    // be shorter.
    for (size_t off = 0, i = 0; off < e->bytes.size(); off += sectorSize, ++i) {
        size_t n = e->bytes.size() - off < sectorSize ? e->bytes.size() - off : sectorSize;
        Encipher(e->bytes.data() + off, uint32_t(n), key + uint32_t(i));
    }
}

void Md5(const std::vector<uint8_t>& data, uint8_t out[16]) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, data.data(), data.size());
    MD5Final(out, &ctx);
}

bool WriteAll(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // The bytes go to a neighbouring temporary name first, so a failed write never leaves a
    // half-written file under the real name.
    std::string temp = path + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    if (out == nullptr) {
        *error = "cannot create " + temp;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first in the expression so that it runs even after a short write; it also
    // reports errors from flushing buffered data.
    ok = std::fclose(out) == 0 && ok;
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot write " + path;
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Pass the same options as for the archive: the sector size decides where pieces are cut, and with
// it which pieces go through a lossy method. Enciphering is left out because it does not change
// the delivered contents.
std::vector<uint8_t> KafExpectedContents(const KafWriteFile& file, const KafWriteOptions& options) {
    return EncodeFile(file, 512u << options.sectorShift).expected;
}

bool KafWriteArchive(const std::string& path, const std::vector<KafWriteFile>& input, const KafWriteOptions& options,
                     std::string* error) {
    using namespace Quarn::QFile;
    if (options.prefix % 512 != 0) {
        *error = "the prefix must be a multiple of 512";
        return false;
    }
    uint32_t sectorSize = 512u << options.sectorShift;
    std::vector<KafWriteFile> files = input;
    std::string listText;
    // The list is gathered before the special files are appended, so it names neither of them, and
    // deletion markers are left out.
    for (const auto& f : files) {
        if (!f.deleted) {
            listText += f.name + "\r\n";
        }
    }
    if (options.listfile) {
        KafWriteFile lf;
        lf.name = "(listfile)";
        lf.data.assign(listText.begin(), listText.end());
        lf.flags = KAF_FILE_COMPRESS;
        lf.methods = QCOMP_ZLIB;
        files.push_back(lf);
    }
    size_t attributesIndex = files.size();
    // The entry is added empty now because its size depends on the block count, which must include
    // the entry itself.
    if (options.attributes) {
        KafWriteFile af;
        af.name = "(attributes)";
        files.push_back(af);
    }
    uint32_t blockCount = uint32_t(files.size());
    uint32_t hashCount = options.hashCount;
    // Doubling from 16 keeps the count a power of two, which the slot mask below relies on, and at
    // most half the slots fill up: 9 blocks give 32 slots. A count from the options is used as it
    // stands, so it must be a power of two with at least one slot per block.
    if (hashCount == 0) {
        hashCount = 16;
        while (hashCount < blockCount * 2) {
            hashCount *= 2;
        }
    }
    if (options.attributes) {
        std::vector<uint8_t>& a = files[attributesIndex].data;
        // Eight header bytes, then three arrays with one element per block: 4-byte CRCs, 8-byte
        // times and 16-byte MD5s, 28 bytes a block. With 3 blocks they start at 8, 20 and 44, and
        // the whole is 92 bytes long.
        a.assign(8 + size_t(blockCount) * 28, 0);
        QStoreU32(a.data(), 100);
        QStoreU32(a.data() + 4, KAF_ATTR_CRC32 | KAF_ATTR_FILETIME | KAF_ATTR_MD5);
        for (uint32_t i = 0; i < blockCount; ++i) {
            const KafWriteFile& f = files[i];
            // These rows stay zero. The attributes cannot hold a checksum of themselves, since
            // storing it would change the data.
            if (f.deleted || i == attributesIndex) {
                continue;
            }
            uint32_t crc = uint32_t(crc32(0, f.data.data(), uInt(f.data.size())));
            if (f.badCrc) {
                // XOR with a nonzero constant is certain to give a different CRC, while the MD5
                // stays right.
                crc ^= 0x5A5A5A5Au;
            }
            QStoreU32(a.data() + 8 + i * 4, crc);
            // The time is made from the block index and not from the clock, so it is the same on
            // each run.
            QStoreU64(a.data() + 8 + blockCount * 4 + size_t(i) * 8, 0x01D00000ull + i);
            Md5(f.data, a.data() + 8 + blockCount * 12 + size_t(i) * 16);
        }
    }

    std::vector<uint8_t> out(options.prefix, 0);
    for (uint32_t i = 0; i < options.prefix; ++i) {
        // The text is 22 characters long, so the modulo repeats it without its terminating zero.
        out[i] = uint8_t("prefix of the archive "[i % 22]);
    }
    // Only reserves room for the header; it is filled in last, when the table offsets and total
    // size are known.
    out.resize(options.prefix + KAF_HEADER_SIZE, 0);
    std::vector<_BLOCKENTRY> blocks(blockCount);
    for (uint32_t i = 0; i < blockCount; ++i) {
        const KafWriteFile& f = files[i];
        _BLOCKENTRY& b = blocks[i];
        std::memset(&b, 0, sizeof b);
        // A marker has no data, offset or size, yet it keeps its block index and gets a hash slot
        // under its name.
        if (f.deleted) {
            b.flags = KAF_FILE_DELETE_MARKER | KAF_FILE_EXISTS;
            continue;
        }
        // Offsets count from the header, not from the start of the disk file, so the prefix is
        // taken off. The offset is fixed before enciphering because it is an input to the file
        // key.
        uint32_t offset = uint32_t(out.size() - options.prefix);
        Encoded e = EncodeFile(f, sectorSize);
        uint32_t flags = f.flags | KAF_FILE_EXISTS;
        if (flags & KAF_FILE_ENCRYPTED) {
            EncipherFile(f, &e, FileKey(f.name.c_str(), offset, uint32_t(f.data.size()), flags), sectorSize);
        }
        b.fileoffset = offset;
        // The stored size includes the sector offset table, while sizefile is the plain length.
        b.sizealloc = uint32_t(e.bytes.size());
        b.sizefile = uint32_t(f.data.size());
        b.flags = flags;
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }

    std::vector<_HASHENTRY> hashes(hashCount);
    for (auto& h : hashes) {
        h = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF, 0xFF, 0, KAF_HASH_EMPTY};
    }
    for (uint32_t i = 0; i < blockCount; ++i) {
        const char* name = files[i].name.c_str();
        uint32_t slot = Hash(name, KafConstants::HASH_BUCKET) & (hashCount - 1);
        // Linear probing with wrap-around: in a table of 16, slot 15 is followed by slot 0. The
        // loop ends only at an empty slot. If a name occurs twice, the earlier file sits first on
        // the probe path.
        while (hashes[slot].blockindex != KAF_HASH_EMPTY) {
            slot = (slot + 1) & (hashCount - 1);
        }
        hashes[slot] = {Hash(name, KafConstants::HASH_NAME_A), Hash(name, KafConstants::HASH_NAME_B), 0, 0, 0, i};
    }
    uint32_t hashOffset = uint32_t(out.size() - options.prefix);
    std::vector<uint8_t> table(size_t(hashCount) * KAF_HASH_ENTRY_SIZE);
    for (uint32_t i = 0; i < hashCount; ++i) {
        KafStoreHashEntry(table.data() + i * KAF_HASH_ENTRY_SIZE, hashes[i]);
    }
    // Each table is enciphered as one run, under a key hashed from its fixed name, and only after
    // all its entries are stored.
    Encipher(table.data(), uint32_t(table.size()), Hash(KafConstants::kHashTableKeyName, KafConstants::HASH_KEY));
    out.insert(out.end(), table.begin(), table.end());
    uint32_t blockOffset = uint32_t(out.size() - options.prefix);
    table.assign(size_t(blockCount) * KAF_BLOCK_ENTRY_SIZE, 0);
    for (uint32_t i = 0; i < blockCount; ++i) {
        KafStoreBlockEntry(table.data() + i * KAF_BLOCK_ENTRY_SIZE, blocks[i]);
    }
    Encipher(table.data(), uint32_t(table.size()), Hash(KafConstants::kBlockTableKeyName, KafConstants::HASH_KEY));
    out.insert(out.end(), table.begin(), table.end());

    _ARCHIVEHEADER h = {};
    h.id = KAF_ID;
    h.headersize = KAF_HEADER_SIZE;
    h.archivesize = uint32_t(out.size() - options.prefix);
    h.version = 1;
    h.sectorsizeid = uint16_t(options.sectorShift);
    h.hashoffset = hashOffset;
    h.blockoffset = blockOffset;
    h.hashcount = hashCount;
    h.blockcount = blockCount;
    KafStoreHeader(out.data() + options.prefix, h);
    return WriteAll(path, out, error);
}

bool KafWriteBz(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
    // n goes in as the worst-case room and comes back as the length used, which the resize below
    // trims to. The payload is a zlib stream.
    uLongf n = compressBound(data.size());
    std::vector<uint8_t> out(QFILE_BZ_HEADER_SIZE + n);
    compress2(out.data() + QFILE_BZ_HEADER_SIZE, &n, data.data(), data.size(), 9);
    out.resize(QFILE_BZ_HEADER_SIZE + n);
    QStoreU32(out.data(), uint32_t(data.size()));
    QStoreU32(out.data() + 4, QFILE_BZ_MAGIC);
    // The digest covers the uncompressed data and sits after the two 32-bit words.
    Md5(data, out.data() + 8);
    return WriteAll(path, out, error);
}

// Reads the file in one piece; an unopenable file leaves `data` alone.
bool KafReadFile(const std::string& path, std::vector<uint8_t>* data) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}
