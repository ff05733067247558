// The cache-file writer of the fixtures.

#include "tools/zdb/ZdbWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr uint32_t kBuild = 3810;

// Reads a double-quoted string with escapes from `line` at `pos`.
bool ParseQuoted(const std::string& line, size_t& pos, std::string& out) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) {
        ++pos;
    }
    if (pos >= line.size() || line[pos] != '"') {
        return false;
    }
    ++pos;
    out.clear();
    // Consumes an escape together with the character behind it, so an escaped quote does not end
    // the string.
    while (pos < line.size() && line[pos] != '"') {
        char c = line[pos++];
        if (c == '\\' && pos < line.size()) {
            char e = line[pos++];
            // Only n and t are translated; any other escaped character stands for itself, which
            // covers the quote and the backslash.
            c = e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        out.push_back(c);
    }
    // The line ended before a closing quote.
    if (pos >= line.size()) {
        return false;
    }
    ++pos;
    return true;
}

// Yields the value in both signed and unsigned form; the field encoders cut the unsigned one to
// their width.
bool ParseNumber(const std::string& text, long long& signedValue, unsigned long long& unsignedValue) {
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    if (text[0] == '-') {
        signedValue = std::strtoll(text.c_str(), &end, 0);
        // Wraps modulo 2^64, so the low bits are the two's complement pattern of every narrower
        // type: -2 ends in FFFE, right for a 16-bit field.
        unsignedValue = static_cast<unsigned long long>(signedValue);
    } else {
        // Base 0 goes by the prefix: 0x10 is 16, and a leading zero means octal, so 010 is 8.
        unsignedValue = std::strtoull(text.c_str(), &end, 0);
        signedValue = static_cast<long long>(unsignedValue);
    }
    // The whole text must be used up; "12x" and a lone "-" are refused.
    return end != nullptr && *end == '\0';
}

}  // namespace

void ZdbPutU8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

void ZdbPutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void ZdbPutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

void ZdbPutU64(std::vector<uint8_t>& out, uint64_t v) {
    ZdbPutU32(out, uint32_t(v));
    ZdbPutU32(out, uint32_t(v >> 32));
}

void ZdbPutF32(std::vector<uint8_t>& out, float v) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the value: 1.0 is 0x3F800000 and is stored as
    // 00 00 80 3F.
    std::memcpy(&bits, &v, sizeof bits);
    ZdbPutU32(out, bits);
}

void ZdbPutString(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Reads four characters unconditionally, so text must hold at least that many. "ABCD" becomes
// 0x41424344, which ZdbPutU32 stores as the bytes "DCBA".
uint32_t ZdbTag(const char* text) {
    return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) | (uint32_t(uint8_t(text[2])) << 8) |
           uint32_t(uint8_t(text[3]));
}

// recordSize goes into the header as given, while the length before each record is taken from its
// actual bytes.
std::vector<uint8_t> ZdbImage(const ZdbFile& file) {
    std::vector<uint8_t> out;
    ZdbPutU32(out, file.tag);
    ZdbPutU32(out, kBuild);
    ZdbPutU32(out, file.recordSize);
    ZdbPutU32(out, file.version);
    for (const ZdbRecord& r : file.records) {
        if (file.guidKey) {
            ZdbPutU64(out, r.key);
        } else {
            // Files without guid keys keep only the low 32 bits of the key.
            ZdbPutU32(out, uint32_t(r.key));
        }
        ZdbPutU32(out, uint32_t(r.bytes.size()));
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    }
    // The end marker looks like a record with key 0 and length 0, so its key must have the same
    // width as the others: 12 bytes in all with guid keys, 8 without.
    if (file.guidKey) {
        ZdbPutU64(out, 0);
    } else {
        ZdbPutU32(out, 0);
    }
    ZdbPutU32(out, 0);
    return out;
}

// Appends to files, so those parsed before a bad line remain there when it returns false. Fields
// go to the record most recently opened in the last file.
bool ZdbParseSource(const std::string& text, std::vector<ZdbFile>& files, std::string* error) {
    std::istringstream in(text);
    std::string line;
    int number = 0;
    // Points into the records of the last file, or is null when no record is open.
    ZdbRecord* record = nullptr;
    // Always returns false, so a caller can report and leave in one step; error may be null.
    auto fail = [&](const char* what) {
        if (error != nullptr) {
            *error = "line " + std::to_string(number) + ": " + what;
        }
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        size_t hash = line.find('#');
        std::string code = hash == std::string::npos ? line : line.substr(0, hash);
        std::istringstream words(code);
        std::string word;
        // Blank and comment-only lines are skipped but already counted, which keeps the line
        // numbers in messages right.
        if (!(words >> word)) {
            continue;
        }
        if (word == "file") {
            ZdbFile file;
            std::string tag;
            // The length check also protects ZdbTag, which reads four characters.
            if (!(words >> file.name >> tag >> file.recordSize >> file.version) || tag.size() != 4) {
                return fail("file NAME TAG RECORDSIZE VERSION [guid]");
            }
            file.tag = ZdbTag(tag.c_str());
            std::string option;
            file.guidKey = (words >> option) && option == "guid";
            files.push_back(file);
            // A field right after a file line must not land in a record of the previous file.
            record = nullptr;
        } else if (word == "record") {
            std::string key;
            long long s = 0;
            unsigned long long u = 0;
            if (files.empty() || !(words >> key) || !ParseNumber(key, s, u)) {
                return fail("record KEY inside a file");
            }
            files.back().records.push_back(ZdbRecord{u, {}});
            // Taken anew after each push_back, because the vector may have moved its elements.
            record = &files.back().records.back();
        } else if (word == "end") {
            record = nullptr;
        } else {
            if (record == nullptr) {
                return fail("a field outside a record");
            }
            uint32_t repeat = 1;
            size_t star = word.find('*');
            // Without a star, substr takes the whole word. "u32*3" splits into type "u32" and
            // repeat 3; a repeat of 0 still checks the value but adds no bytes.
            std::string type = word.substr(0, star);
            if (star != std::string::npos) {
                repeat = uint32_t(std::strtoul(word.c_str() + star + 1, nullptr, 10));
            }
            std::vector<uint8_t> one;
            if (type == "s") {
                std::string value;
                // Goes back to the raw line, since reading words would split the text at its
                // spaces. The type is the first word, so find lands on it.
                size_t pos = code.find(word) + word.size();
                if (!ParseQuoted(code, pos, value)) {
                    return fail("s \"TEXT\"");
                }
                ZdbPutString(one, value);
            } else {
                std::string value;
                long long s = 0;
                unsigned long long u = 0;
                if (!(words >> value)) {
                    return fail("a field without a value");
                }
                // Handled before ParseNumber, which would refuse the fraction in "1.5".
                if (type == "f") {
                    ZdbPutF32(one, std::strtof(value.c_str(), nullptr));
                } else if (!ParseNumber(value, s, u)) {
                    return fail("not a number");
                } else if (type == "u8") {
                    ZdbPutU8(one, uint8_t(u));
                } else if (type == "i16") {
                    ZdbPutU16(one, uint16_t(u));
                } else if (type == "u32" || type == "i32") {
                    ZdbPutU32(one, uint32_t(u));
                } else if (type == "u64") {
                    ZdbPutU64(one, u);
                } else {
                    return fail("unknown field type");
                }
            }
            // The value is encoded once and its bytes copied, so a repeated string carries its
            // terminator each time.
            for (uint32_t i = 0; i < repeat; ++i) {
                record->bytes.insert(record->bytes.end(), one.begin(), one.end());
            }
        }
    }
    return true;
}

bool ZdbWriteFile(const std::string& path, const ZdbFile& file) {
    std::vector<uint8_t> image = ZdbImage(file);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    bool ok = std::fwrite(image.data(), 1, image.size(), f) == image.size();
    // The close result counts as well, since buffered bytes may reach the disk only then.
    return std::fclose(f) == 0 && ok;
}
