/*
 * Turns table rows into a DBC image in memory: a header, fixed-size rows, then a block of
 * zero-terminated strings that string columns point into by offset. Rows come either from records
 * already in memory or from source text, which is first split into tables and raw row lines and
 * only parsed when a table is built. Both routes drive one builder the same way: BeginRow, then
 * setters that write into the newest row, then Finish to join the parts. Columns count from 1
 * throughout, and a localized string takes nine of them.
 */
#include "tools/dbc/DBCImage.h"

#include <cstdlib>
#include <cstring>

// The string block opens with a lone zero byte registered as the empty text. Offset 0 therefore
// means "no text", and a string column left at zero by BeginRow already reads as empty.
DBCImageBuilder::DBCImageBuilder(const ClientDBDesc& desc) : m_desc(desc) {
    m_strings.push_back('\0');
    m_offsets[""] = 0;
}

// Appends a row of zero bytes.
void DBCImageBuilder::BeginRow() {
    // The zero fill gives columns that are never set their value. Growing the vector can move its
    // storage, so the setters compute the row's position afresh on each call.
    m_rows.resize(m_rows.size() + m_desc.rowSize, 0);
    ++m_numRows;
}

// Byte offset of a 1-based file column within a row.
uint32_t DBCImageBuilder::FileOffset(uint32_t column) const {
    // Walks the runs, keeping the first column and byte offset of the current one. With a run of 4
    // byte columns followed by 4-byte columns, column 6 is reached with col = 5 and off = 4,
    // giving 4 + 1 * 4 = 8. The column must be at least 1; ParseRow refuses 0 before calling a
    // setter.
    uint32_t col = 1;
    uint32_t off = 0;
    for (uint32_t i = 0; i < m_desc.numRuns; ++i) {
        const DBColumnRun& run = m_desc.runs[i];
        const uint32_t cols = DBColFileColumns(run.kind) * run.count;
        if (column < col + cols) {
            const uint32_t width = run.kind == DBCOL_BYTE ? 1u : 4u;
            return off + (column - col) * width;
        }
        col += cols;
        off += DBColFileBytes(run.kind) * run.count;
    }
    // A column past the last run maps to the row size, which fails the bounds test in both
    // setters, so the write is dropped.
    return m_desc.rowSize;
}

// Stores into the newest row only; does nothing before the first BeginRow.
void DBCImageBuilder::SetU32(uint32_t column, uint32_t value) {
    const uint32_t off = FileOffset(column);
    if (m_numRows > 0 && off + 4 <= m_desc.rowSize) {
        QStoreU32(&m_rows[(m_numRows - 1) * m_desc.rowSize + off], value);
    }
}

void DBCImageBuilder::SetByte(uint32_t column, uint8_t value) {
    const uint32_t off = FileOffset(column);
    if (m_numRows > 0 && off < m_desc.rowSize) {
        m_rows[(m_numRows - 1) * m_desc.rowSize + off] = value;
    }
}

void DBCImageBuilder::SetString(uint32_t column, const char* text) { SetU32(column, AddString(text)); }

// Offset of a text in the string block, adding it once.
uint32_t DBCImageBuilder::AddString(const char* text) {
    // Null is stored as the empty text and so yields offset 0. On a new builder, adding "ab", "c"
    // and "ab" again returns 1, 4 and 1.
    const std::string key = text ? text : "";
    auto it = m_offsets.find(key);
    if (it != m_offsets.end()) {
        return it->second;
    }
    const uint32_t off = static_cast<uint32_t>(m_strings.size());
    m_strings.append(key);
    m_strings.push_back('\0');
    m_offsets[key] = off;
    return off;
}

std::vector<uint8_t> DBCImageBuilder::Finish() const {
    std::vector<uint8_t> out(DB_HEADER_SIZE + m_rows.size() + m_strings.size());
    QStoreU32(&out[0], DB_TABLE_MAGIC);
    QStoreU32(&out[4], m_numRows);
    QStoreU32(&out[8], m_desc.numColumns);
    QStoreU32(&out[12], m_desc.rowSize);
    QStoreU32(&out[16], static_cast<uint32_t>(m_strings.size()));
    // A table without rows is valid and skips this copy; the string block needs no such test
    // because it holds at least its first zero byte.
    if (!m_rows.empty()) {
        std::memcpy(out.data() + DB_HEADER_SIZE, m_rows.data(), m_rows.size());
    }
    std::memcpy(out.data() + DB_HEADER_SIZE + m_rows.size(), m_strings.data(), m_strings.size());
    return out;
}

// Writes records back into rows, column by column in the kinds' layout.
std::vector<uint8_t> DBCImageFromRecords(const ClientDBDesc& desc, const void* records, uint32_t count) {
    DBCImageBuilder builder(desc);
    const uint8_t* base = static_cast<const uint8_t*>(records);
    for (uint32_t r = 0; r < count; ++r) {
        // Widened before multiplying so that a large record array does not wrap at 32 bits.
        const uint8_t* rec = base + static_cast<size_t>(r) * desc.memSize;
        builder.BeginRow();
        uint32_t col = 1;
        uint32_t mem = 0;
        for (uint32_t i = 0; i < desc.numRuns; ++i) {
            const DBColumnRun& run = desc.runs[i];
            // Follows the padding of the in-memory record, which the file row lacks: after 3
            // bytes, a run aligned to 4 starts at mem 4. The file column is counted separately in
            // `col`.
            mem = DBAlignUp(mem, DBColMemAlign(run.kind));
            for (uint32_t c = 0; c < run.count; ++c) {
                const uint8_t* field = rec + mem + c * DBColMemBytes(run.kind);
                switch (run.kind) {
                    case DBCOL_BYTE: builder.SetByte(col++, *field); break;
                    case DBCOL_STRING: {
                        const char* text;
                        std::memcpy(&text, field, sizeof text);
                        builder.SetString(col++, text);
                        break;
                    }
                    // In memory this is eight text pointers followed by a 32-bit flags word; in
                    // the file it becomes eight string offsets and the flags.
                    case DBCOL_LOCSTR: {
                        for (uint32_t t = 0; t < 8; ++t) {
                            const char* text;
                            std::memcpy(&text, field + t * sizeof(const char*), sizeof text);
                            builder.SetString(col++, text);
                        }
                        builder.SetU32(col++, QLoadU32(field + 8 * sizeof(const char*)));
                        break;
                    }
                    // Other kinds are copied as four raw bytes, so a float keeps its bit pattern.
                    default: builder.SetU32(col++, QLoadU32(field)); break;
                }
            }
            mem += DBColMemBytes(run.kind) * run.count;
        }
    }
    return builder.Finish();
}

namespace {

// Kind of each 1-based file column of a table (a localized string's 9 columns
// are 'L' for its first, 's' for the other texts, 'i' for the flags).
std::vector<char> ColumnKinds(const ClientDBDesc& desc) {
    // Entry 0 is a placeholder so that the index equals the 1-based column and the last column is
    // size - 1.
    std::vector<char> kinds(1, '?');
    for (uint32_t i = 0; i < desc.numRuns; ++i) {
        for (uint32_t c = 0; c < desc.runs[i].count; ++c) {
            if (desc.runs[i].kind == DBCOL_LOCSTR) {
                kinds.push_back('L');
                kinds.insert(kinds.end(), 7, 's');
                kinds.push_back('i');
            } else {
                kinds.push_back(static_cast<char>(desc.runs[i].kind));
            }
        }
    }
    return kinds;
}

// Reads a quoted text at `p` (on the opening quote); advances past it.
bool ReadQuoted(const char*& p, std::string* out) {
    ++p;
    out->clear();
    while (*p != '\0' && *p != '"') {
        // Only an escaped quote or backslash is unescaped. Any other backslash stays as written,
        // so paths can be typed with single ones.
        if (p[0] == '\\' && (p[1] == '"' || p[1] == '\\')) {
            out->push_back(p[1]);
            p += 2;
        } else {
            out->push_back(*p++);
        }
    }
    if (*p != '"') {
        return false;
    }
    ++p;
    return true;
}

// Skipping the carriage return lets files with CRLF line ends parse the same.
void SkipBlanks(const char*& p) {
    while (*p == ' ' || *p == '\t' || *p == '\r') {
        ++p;
    }
}

// Parses one row line into the builder's current row.
bool ParseRow(const std::string& line, const std::vector<char>& kinds, uint32_t idShift, bool shiftId,
              DBCImageBuilder* builder, std::string* error) {
    const char* p = line.c_str();
    uint32_t col = 1;
    const uint32_t last = static_cast<uint32_t>(kinds.size()) - 1;
    for (;;) {
        SkipBlanks(p);
        // A row may stop early; its remaining columns stay zero. A "//" inside quotes never gets
        // here, since ReadQuoted consumes it.
        if (*p == '\0' || (p[0] == '/' && p[1] == '/')) {
            return true;
        }
        if (*p == '#') {
            // "#N" moves to column N, forward or back: "5 #10 3" sets columns 1 and 10. Without
            // digits the column becomes 0, which the range check rejects at the next value.
            col = static_cast<uint32_t>(std::strtoul(p + 1, const_cast<char**>(&p), 10));
            continue;
        }
        // Checked only once a value follows, because a full row normally leaves `col` one past the
        // last column.
        if (col < 1 || col > last) {
            *error = "too many values";
            return false;
        }
        const char kind = kinds[col];
        if (*p == '{') {
            if (kind != 'L') {
                *error = "a {list} outside a localized string";
                return false;
            }
            ++p;
            uint32_t slot = 0;
            for (;;) {
                SkipBlanks(p);
                if (*p == '}') {
                    ++p;
                    break;
                }
                std::string text;
                if (*p != '"' || !ReadQuoted(p, &text) || slot >= 8) {
                    *error = "bad localized string list";
                    return false;
                }
                builder->SetString(col + slot++, text.c_str());
            }
            // Advances over all nine columns however few texts were listed. A list at column 3
            // leaves its flags, column 11, at zero unless "#11" sets them, and the next value goes
            // to column 12.
            col += 9;
            continue;
        }
        if (*p == '"') {
            std::string text;
            if (!ReadQuoted(p, &text)) {
                *error = "unterminated text";
                return false;
            }
            if (kind != 'L' && kind != 's') {
                *error = "a text in a number column";
                return false;
            }
            builder->SetString(col, text.c_str());
            // A single text at the start of a localized string fills its first slot and skips the
            // rest; at one of the other text columns it moves on by just one.
            col += kind == 'L' ? 9 : 1;
            continue;
        }
        char* end = nullptr;
        uint32_t bits = 0;
        if (kind == 'f') {
            float f = std::strtof(p, &end);
            std::memcpy(&bits, &f, sizeof bits);
        } else {
            // Parsing at 64 bits lets -1 and 4294967295 both give 0xFFFFFFFF. Base 0 accepts
            // hexadecimal, and reads a leading zero as octal: 010 is 8.
            long long v = std::strtoll(p, &end, 0);
            bits = static_cast<uint32_t>(v);
        }
        if (end == p) {
            *error = "bad value";
            return false;
        }
        p = end;
        if (kind == 'L' || kind == 's') {
            *error = "a number in a text column";
            return false;
        }
        if (col == 1 && shiftId) {
            bits += idShift;
        }
        if (kind == 'b') {
            // Keeps the low eight bits: 300 is stored as 44, -1 as 255.
            builder->SetByte(col, static_cast<uint8_t>(bits));
        } else {
            builder->SetU32(col, bits);
        }
        ++col;
    }
}

}  // namespace

// Splits the text without checking row values, so errors in those appear only in DBCBuildTable.
// Tables are appended to the caller's list, and those read before a failure remain in it.
bool DBCParseSource(const std::string& text, std::vector<DBCTableSource>* tables, std::string* error) {
    size_t pos = 0;
    int lineNo = 0;
    while (pos <= text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) {
            eol = text.size();
        }
        std::string line = text.substr(pos, eol - pos);
        pos = eol + 1;
        ++lineNo;
        const char* p = line.c_str();
        SkipBlanks(p);
        if (*p == '\0' || (p[0] == '/' && p[1] == '/')) {
            continue;
        }
        if (*p == '[') {
            const char* close = std::strchr(p, ']');
            if (close == nullptr) {
                *error = "line " + std::to_string(lineNo) + ": bad table header";
                return false;
            }
            std::string name(p + 1, close);
            bool fixed = false;
            // The name ends at the first space and "fixed" is looked for after it: "[Abc fixed]"
            // gives the name Abc with the flag set.
            const size_t blank = name.find(' ');
            if (blank != std::string::npos) {
                fixed = name.find("fixed", blank) != std::string::npos;
                name.resize(blank);
            }
            const std::string file = "DBFilesClient\\" + name + ".dbc";
            DBCTableSource table;
            table.desc = ClientDBFindDesc(file.c_str());
            table.line = lineNo;
            table.fixed = fixed;
            // A table is added only with a description found, which DBCBuildTable relies on when
            // it dereferences the pointer.
            if (table.desc == nullptr) {
                *error = "line " + std::to_string(lineNo) + ": unknown table " + name;
                return false;
            }
            tables->push_back(table);
            continue;
        }
        if (tables->empty()) {
            *error = "line " + std::to_string(lineNo) + ": row before any table";
            return false;
        }
        // A line that starts with "#N" goes on with the row before it.
        if (*p == '#' && !tables->back().rows.empty()) {
            // The space keeps the last value apart from what follows: "5 1" and "#10 7" become one
            // row, "5 1 #10 7".
            tables->back().rows.back() += " " + line;
            continue;
        }
        tables->back().rows.push_back(line);
    }
    return true;
}

// Parses the stored rows once per copy, and a repeat of 0 counts as 1. The image is assigned only
// after every row has parsed, so a failure leaves it untouched.
bool DBCBuildTable(const DBCTableSource& table, uint32_t repeat, std::vector<uint8_t>* image, std::string* error) {
    const std::vector<char> kinds = ColumnKinds(*table.desc);
    DBCImageBuilder builder(*table.desc);
    // First pass finds the largest id, by which copies are shifted.
    uint32_t maxID = 0;
    for (const std::string& row : table.rows) {
        // Reads just the leading number; a row that starts with a text or "#" counts as id 0.
        uint32_t id = static_cast<uint32_t>(std::strtoul(row.c_str(), nullptr, 0));
        maxID = id > maxID ? id : maxID;
    }
    for (uint32_t copy = 0; copy < (repeat ? repeat : 1); ++copy) {
        for (size_t r = 0; r < table.rows.size(); ++r) {
            builder.BeginRow();
            std::string why;
            // Shifting by maxID + 1 keeps the copies' ids apart: ids 1 and 5 become 7 and 11 in
            // the second copy. Tables marked idAssigned are repeated with column 1 unchanged.
            if (!ParseRow(table.rows[r], kinds, copy * (maxID + 1), !table.desc->idAssigned, &builder, &why)) {
                *error = std::string(table.desc->recordName) + " row " + std::to_string(r + 1) + ": " + why;
                return false;
            }
        }
    }
    *image = builder.Finish();
    return true;
}
