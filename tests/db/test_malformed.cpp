// Malformed table files and malformed start-up tables: each fixture is a
// good image with one fault, refused with its exact message and leaving the
// table empty.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "TestSupport.h"
#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "tests/db/DbTestUtil.h"
#include "tools/dbc/DBCImage.h"

namespace {

// Builds a good seven-row table image in memory, damages one copy per case, and checks how the
// loader and the start-up checks answer. The early tests work on the image itself, first straight
// from memory and then through files in a temporary folder, where a refusal ends the process and
// is therefore run as a death test. The later tests load well-formed rows with wrong contents into
// the global tables and call the check functions, comparing error text and reported line. Those
// globals are shared state, so the tests that fill them free them at the end.
const char* kFile = "DBFilesClient\\Resistances.dbc";

// Ids run from 0 to 6 in row order and row 0 alone carries flag 0x1, which is what the damage
// class check accepts. Cases edit a copy of these rows, so a change here shifts the starting point
// of the image tests and the check test alike.
std::vector<ResistancesRec> SevenSchools() {
    std::vector<ResistancesRec> rows(7);
    static const char* names[7] = {"Physical", "Holy", "Fire", "Nature", "Frost", "Shadow", "Arcane"};
    for (int i = 0; i < 7; ++i) {
        rows[i].m_ID = i;
        rows[i].m_Name.m_text[0] = names[i];
    }
    rows[0].m_Flags = 0x1;
    return rows;
}

// The header is 20 bytes: magic at 0, row count at 4, column count at 8, row size at 12 and string
// block size at 16.
uint32_t StringSize(const std::vector<uint8_t>& image) { return QLoadU32(&image[16]); }
// Uses the count stored in the image, not the rows really present. The undamaged image gives 20 +
// 7 * 48 = 356, where the string block begins; after a case stores a count of 8 the result is 404.
uint32_t RowsEnd(const std::vector<uint8_t>& image) { return 20 + QLoadU32(&image[4]) * 48; }

// The message is a function of the image because some texts quote the string block size, which
// depends on the names in the rows. A result of DBLOAD_EMPTY goes with an empty message,
// DBLOAD_FAILED with a text.
struct MalformedCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    DBLOADRESULT result;
    std::function<std::string(const std::vector<uint8_t>&)> message;
};

std::string Msg(const std::string& text) { return std::string(kFile) + text; }

TEST(ClientDBMalformed, EachFaultIsRefusedWithItsMessage) {
    // Offsets in the damage functions follow the header layout, then 48 bytes a row. The name
    // offset of row 1 is at 20 + 48 + 12 = 80, and the id of row 2 at 20 + 2 * 48 = 116, where
    // 0xFFFFFFFB reads back as -5. A count of 8 with the texts still in place is refused as a
    // string fault, because the block is then expected 48 bytes too late and runs past the end.
    const std::vector<MalformedCase> cases = {
        {"wrong column count", [](auto& im) { QStoreU32(&im[8], 11); }, DBLOAD_FAILED,
         [](auto&) { return Msg(" has wrong number of columns (found 11, expected 12)"); }},
        {"wrong row size", [](auto& im) { QStoreU32(&im[12], 44); }, DBLOAD_FAILED,
         [](auto&) { return Msg(" has wrong row size (found 44, expected 48)"); }},
        {"truncated string block", [](auto& im) { im.resize(im.size() - 3); }, DBLOAD_FAILED,
         [](auto&) { return Msg(": Cannot read string table"); }},
        {"string block far larger than the file", [](auto& im) { QStoreU32(&im[16], 963000000u); }, DBLOAD_FAILED,
         [](auto&) { return Msg(": Cannot read string table"); }},
        {"string block without final zero", [](auto& im) { im.back() = 'x'; }, DBLOAD_FAILED,
         [](auto&) { return Msg(": string table does not end with a zero byte"); }},
        {"string offset past the block", [](auto& im) { QStoreU32(&im[20 + 48 + 12], StringSize(im) + 5); },
         DBLOAD_FAILED,
         [](auto& im) {
             // The bad offset lies 5 bytes past the block size. The damage leaves the size field
             // alone, so reading it again here gives the same number the damage used.
             return Msg(" has a string offset outside its string block (row 1, offset " +
                        std::to_string(StringSize(im) + 5) + ", block " + std::to_string(StringSize(im)) + " bytes)");
         }},
        {"negative record count", [](auto& im) { QStoreU32(&im[4], 0xFFFFFFFFu); }, DBLOAD_FAILED,
         [](auto&) { return Msg(" has a negative record count (-1)"); }},
        {"count times size overflows", [](auto& im) { QStoreU32(&im[4], 0x7FFFFFFFu); }, DBLOAD_FAILED,
         [](auto& im) {
             // 2147483647 rows of 48 bytes come to about 103 billion, more than 32 bits hold, so
             // the size has to be refused before it is used to find the string block.
             return Msg(" is too large (2147483647 rows, " + std::to_string(StringSize(im)) + " bytes of strings)");
         }},
        {"rows cut short", [](auto& im) { QStoreU32(&im[4], 8); }, DBLOAD_FAILED,
         [](auto&) { return Msg(": Cannot read string table"); }},
        {"rows cut short without texts",
         [](auto& im) {
             // With the string size set to 0 there is no text to miss, so the load gets past the
             // string block and the shortage shows up in the rows themselves.
             QStoreU32(&im[4], 8);
             QStoreU32(&im[16], 0);
             // RowsEnd already sees the new count of 8, giving 404. Taking off eight rows and
             // adding seven leaves 356 bytes: the header and seven whole rows. The count must be
             // stored before this line for the sum to work.
             im.resize(RowsEnd(im) - 8 * 48 + 7 * 48);
         },
         DBLOAD_FAILED, [](auto&) { return Msg(" is cut short inside its rows (8 rows of 48 bytes)"); }},
        {"negative id", [](auto& im) { QStoreU32(&im[20 + 2 * 48], 0xFFFFFFFBu); }, DBLOAD_FAILED,
         [](auto&) { return Msg(" has a record id out of range (row 2, id -5)"); }},
        {"huge id", [](auto& im) { QStoreU32(&im[20], 0x7FFFFFF0u); }, DBLOAD_FAILED,
         [](auto&) { return Msg(" has a record id out of range (row 0, id 2147483632)"); }},
        {"truncated header", [](auto& im) { im.resize(10); }, DBLOAD_FAILED,
         [](auto&) { return Msg(" has a truncated header"); }},
        {"wrong magic", [](auto& im) { im[0] = 'X'; }, DBLOAD_EMPTY, [](auto&) { return std::string(); }},
        {"no rows", [](auto& im) { QStoreU32(&im[4], 0); }, DBLOAD_EMPTY, [](auto&) { return std::string(); }},
    };
    for (const MalformedCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = DBCImageOf(SevenSchools());
        // The string cases need a block behind the rows. Without one, cutting three bytes or
        // changing the last byte would damage a row instead and test another fault.
        ASSERT_LT(RowsEnd(image), image.size());
        c.damage(image);
        // Taken after the damage, since the message quotes sizes as the loader finds them in the
        // damaged image.
        const std::string expected = c.message(image);
        ZynClientDB<ResistancesRec> table;
        // Left without a value on purpose of the comparison below: for the DBLOAD_EMPTY cases the
        // load itself has to leave an empty string here.
        char error[DB_ERROR_SIZE];
        EXPECT_EQ(table.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), error, sizeof error),
                  c.result);
        EXPECT_EQ(std::string(error), expected);
        // A refused file leaves nothing behind: no rows, no index, not loaded.
        EXPECT_FALSE(table.IsLoaded());
        EXPECT_EQ(table.GetNumRecords(), 0);
        // An empty table answers -1 because 0 is a real id, the one of the first row.
        EXPECT_EQ(table.GetMaxID(), -1);
        EXPECT_EQ(table.GetRecordByIndex(0), nullptr);
        // Id 0 belongs to the first row of the good image, so an index kept from a refused load
        // would show here.
        EXPECT_EQ(table.GetRecord(0), nullptr);
    }
}

// A file that is no table leaves the table empty without a word; rows that
// cannot be read are named on the console by their record type.
TEST(ClientDBMalformed, ConsoleLinesOfARefusal) {
    // Static because the output function below captures nothing and can still name a static. It
    // outlives each case and is therefore cleared at the start of each.
    static std::string s_lines;
    const std::vector<std::tuple<const char*, std::function<void(std::vector<uint8_t>&)>, std::string>> cases = {
        {"wrong magic", [](auto& im) { im[3] = 'X'; }, ""},
        {"rows cut short", [](auto& im) { QStoreU32(&im[4], 8); }, "Error reading ResistancesRec"},
        {"wrong row size", [](auto& im) { QStoreU32(&im[12], 44); }, ""},
    };
    for (const auto& [name, damage, lines] : cases) {
        SCOPED_TRACE(name);
        s_lines.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) { s_lines += text; });
        std::vector<uint8_t> image = DBCImageOf(SevenSchools());
        damage(image);
        ZynClientDB<ResistancesRec> table;
        char error[DB_ERROR_SIZE];
        // The cases end in different results, a wrong magic in DBLOAD_EMPTY and a wrong row size
        // in DBLOAD_FAILED, so the test asks just that nothing was loaded.
        EXPECT_NE(table.LoadFromMemory(image.data(), static_cast<uint32_t>(image.size()), error, sizeof error),
                  DBLOAD_LOADED);
        ConsoleSetOutput(nullptr);
        EXPECT_EQ(s_lines, lines);
    }
}

// Loading through the file layer turns a refusal into a fatal report whose
// line tells the kinds apart: columns and the rest 50, row size 55, strings 82.
TEST(ClientDBMalformed, FileRefusalsReportTheirOwnLine) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* report;
    } cases[] = {
        {"wrong column count", [](auto& im) { QStoreU32(&im[8], 11); }, "Line: +50\n"},
        {"wrong row size", [](auto& im) { QStoreU32(&im[12], 44); }, "Line: +55\n"},
        {"short string block", [](auto& im) { im.resize(im.size() - 3); }, "Line: +82\n"},
        {"rows cut short", [](auto& im) { QStoreU32(&im[4], 8); }, "Line: +82\n"},
    };
    testsupport::TempFolder dir("dbload");
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_EQ(mkdir((dir.Path() + "/DBFilesClient").c_str(), 0700), 0);
    QFile::SetBasePath((dir.Path() + "/").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> image = DBCImageOf(SevenSchools());
        c.damage(image);
        testsupport::WriteBytes(dir.Path() + "/DBFilesClient/Resistances.dbc", std::string(image.begin(), image.end()));
        // Done after the file is written and before the load, so the file layer is rebuilt with
        // the damaged file in place.
        QFile::RebuildHash();
        ZynClientDB<ResistancesRec> table;
        // The load runs in a child process, so its fatal exit does not stop the loop.
        EXPECT_DEATH(table.Load(), c.report);
    }
}

// The start-up load opens the tables in its own order, which is not the
// catalogue's: of two missing files the one loaded first ends the start.
TEST(ClientDBMalformed, TheStartUpLoadMeetsMissingFilesInItsOrder) {
    testsupport::TempFolder dir("dborder");
    ASSERT_FALSE(dir.Path().empty());
    ASSERT_EQ(mkdir((dir.Path() + "/DBFilesClient").c_str(), 0700), 0);
    QFile::SetBasePath((dir.Path() + "/").c_str());
    // Table names carry the archive folder and a backslash, 14 characters in all. Skipping them
    // turns the name of the resistances table into Resistances.dbc, which is then put under the
    // real folder with a slash.
    auto diskName = [&](const char* fileName) {
        std::string name = fileName + std::string("DBFilesClient\\").size();
        return dir.Path() + "/DBFilesClient/" + name;
    };
    // Every start-up file is no table at all, so each load leaves it empty.
    for (uint32_t i = 0; i < NUM_STARTUP_TABLES; ++i) {
        testsupport::WriteBytes(diskName(ClientDBGetDesc(ClientDBLoadOrder()[i]).fileName), "none");
    }
    // Each pair names the file expected to load first. The order agrees with comparing bytes,
    // where capitals come before small letters: B is 66 and a is 97, so CharBaseInfo precedes
    // CharacterCreateCameras. Ignoring case would turn all three pairs round.
    const std::tuple<const char*, const char*> pairs[] = {
        {"CharBaseInfo", "CharacterCreateCameras"},
        {"NPCSounds", "NamesProfanity"},
        {"WMOAreaTable", "WeaponImpactSounds"},
    };
    for (auto [first, second] : pairs) {
        SCOPED_TRACE(first);
        for (const char* name : {first, second}) {
            ASSERT_EQ(unlink((dir.Path() + "/DBFilesClient/" + name + ".dbc").c_str()), 0);
        }
        QFile::RebuildHash();
        // The pattern's first dot stands for the backslash of the path, while the escaped one
        // matches a real dot.
        EXPECT_DEATH(StaticDBLoadAll(), std::string("Unable to open DBFilesClient.") + first + "\\.dbc");
        for (const char* name : {first, second}) {
            // Put back so that the next pair is the sole one missing and cannot be hidden by a
            // file from this round.
            testsupport::WriteBytes(dir.Path() + "/DBFilesClient/" + name + ".dbc", "none");
        }
    }
    // With every table empty the damage classes are checked first, before
    // the weapon class that is missing as well.
    QFile::RebuildHash();
    EXPECT_DEATH(ClientDBInitialize(), "Error, no physical damage class found in DamageClass table!");
}

TEST(ClientDBChecks, DamageClassTable) {
    struct Case {
        const char* name;
        std::function<void(std::vector<ResistancesRec>&)> edit;
        const char* error;  // null: the check passes
        int line;           // the line the report names
        bool warns;         // the console warns of a row count other than 7
    };
    // Six rows pass with a warning as long as their ids run on and one is physical. Beyond seven
    // rows the extra ones are not looked at, though the count still warns.
    const std::vector<Case> cases = {
        {"seven schools", [](auto&) {}, nullptr, 0, false},
        {"an id gap", [](auto& r) { r[3].m_ID = 9; }, "Error, the DamageClass table isn't numbered consecutively!",
         178, false},
        {"two physical", [](auto& r) { r[5].m_Flags = 0x1; },
         "Error, two physical damage types found in DamageClass table!", 182, false},
        {"no physical", [](auto& r) { r[0].m_Flags = 0; },
         "Error, no physical damage class found in DamageClass table!", 189, false},
        {"six rows", [](auto& r) { r.pop_back(); }, nullptr, 0, true},
        {"eighth row unchecked",
         [](auto& r) {
             // The copy keeps flag 0x1 and gets id 40, so it would break both the numbering and
             // the single physical class if the check reached the eighth row.
             r.push_back(r[0]);
             r.back().m_ID = 40;
         },
         nullptr, 0, true},
    };
    static std::string s_lines;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ResistancesRec> rows = SevenSchools();
        c.edit(rows);
        Reload(g_resistancesDB, rows);
        char error[DB_ERROR_SIZE] = "";
        int line = 0;
        s_lines.clear();
        ConsoleSetOutput([](const char* text, COLOR_T) { s_lines += text; });
        EXPECT_EQ(ClientDBCheckDamageClasses(error, sizeof error, &line), c.error == nullptr);
        ConsoleSetOutput(nullptr);
        // The lines are joined and compared whole, so a repeated warning fails as well as a
        // missing one.
        EXPECT_EQ(s_lines, c.warns ? "Warning: The Resistances table has the wrong number of entries" : "");
        if (c.error != nullptr) {
            EXPECT_STREQ(error, c.error);
            EXPECT_EQ(line, c.line);
        } else {
            // The class found is row 0 even in the eight-row case, where row 7 carries the same
            // flag.
            EXPECT_EQ(GetPhysicalDamageClassID(), 0u);
        }
    }
    g_resistancesDB.Free();
}

TEST(ClientDBChecks, WeaponAndItemSubclasses) {
    std::vector<ItemClassRec> classes(3);
    // Class 2 is the weapon class through flag 0x1, not through its number; classes 0 and 4 are
    // ordinary ones.
    classes[0].m_classID = 0;
    classes[1].m_classID = 2;
    classes[1].m_Flags = 0x1;
    classes[2].m_classID = 4;
    Reload(g_itemClassDB, classes);

    auto sub = [](int32_t cls, int32_t s, uint32_t flags) {
        ItemSubClassRec r{};
        r.m_classID = cls;
        r.m_subClassID = s;
        r.m_Flags = flags;
        return r;
    };
    struct Case {
        const char* name;
        std::vector<ItemSubClassRec> rows;
        const char* weaponError;
        int weaponLine;
        const char* itemError;
        int itemLine;
    };
    // Each row set goes through both checks, which fail independently. The weapon check looks at
    // class 2 rows, so a bad class 16 or a negative armour subclass passes it. In the item check
    // -1 becomes 4294967295 as an unsigned number, which no count exceeds.
    const std::vector<Case> cases = {
        {"contiguous, one unarmed", {sub(2, 0, 0), sub(2, 1, 0x4), sub(2, 2, 0), sub(4, 3, 0)}, nullptr, 0, nullptr, 0},
        {"two unarmed",
         {sub(2, 0, 0x4), sub(2, 1, 0x4)},
         "!\"Error, only one weapon subclass can be unarmed!\"",
         250,
         nullptr,
         0},
        {"no unarmed",
         {sub(2, 0, 0)},
         "!\"Error, there has to be one weapon subclass that's marked as unarmed!\"",
         255,
         nullptr,
         0},
        {"a gap",
         {sub(2, 0, 0x4), sub(2, 2, 0)},
         "!\"Error, weapon subclasses in the ItemSubClass table have to be contiguous!\"",
         259,
         nullptr,
         0},
        // A gap is only reported once the unarmed checks have passed.
        {"a gap and no unarmed",
         {sub(2, 0, 0), sub(2, 2, 0)},
         "!\"Error, there has to be one weapon subclass that's marked as unarmed!\"",
         255,
         nullptr,
         0},
        {"a gap and two unarmed",
         {sub(2, 0, 0x4), sub(2, 3, 0x4)},
         "!\"Error, only one weapon subclass can be unarmed!\"",
         250,
         nullptr,
         0},
        {"class 16", {sub(2, 0, 0x4), sub(16, 0, 0)}, nullptr, 0, "rec->m_classID < NUM_ITEMCLASSES", 27},
        // Every class number is checked before any row is placed.
        {"negative subclass before class 16",
         {sub(2, 0, 0x4), sub(4, -1, 0), sub(16, 0, 0)},
         nullptr,
         0,
         "rec->m_classID < NUM_ITEMCLASSES",
         27},
        {"negative subclass",
         {sub(2, 0, 0x4), sub(4, -1, 0)},
         nullptr,
         0,
         "s_itemSubClassList[rec->m_classID].Count() > (uint)rec->m_subClassID",
         43},
        {"subclass near 2^31",
         {sub(2, 0, 0x4), sub(4, 0x7FFFFFF0, 0)},
         nullptr,
         0,
         "s_itemSubClassList[rec->m_classID].Count() > (uint)rec->m_subClassID",
         43},
        {"weapon subclass INT_MAX",
         {sub(2, 0, 0x4), sub(2, 0x7FFFFFFF, 0)},
         "!\"Error, weapon subclasses in the ItemSubClass table have to be contiguous!\"",
         259,
         "s_itemSubClassList[rec->m_classID].Count() > (uint)rec->m_subClassID",
         43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reload(g_itemSubClassDB, c.rows);
        char error[DB_ERROR_SIZE] = "";
        int line = 0;
        EXPECT_EQ(ClientDBCheckWeaponSubclasses(error, sizeof error, &line), c.weaponError == nullptr);
        if (c.weaponError) {
            EXPECT_STREQ(error, c.weaponError);
            EXPECT_EQ(line, c.weaponLine);
        }
        error[0] = '\0';
        EXPECT_EQ(ClientDBCheckItemSubclasses(error, sizeof error, &line), c.itemError == nullptr);
        if (c.itemError) {
            EXPECT_STREQ(error, c.itemError);
            EXPECT_EQ(line, c.itemLine);
        }
    }
    // The weapon class itself: exactly one item class is the weapon class.
    for (auto [flags, text, expectedLine] :
         {std::tuple{0x1u, "!\"Error, only one entry in the ItemClass can be a weapon!\"", 216},
          std::tuple{0x0u, "!\"Error, at least one entry in the ItemClass has to be a weapon!\"", 220}}) {
        std::vector<ItemClassRec> edited = classes;
        edited[1].m_Flags = 0x1;
        edited[2].m_Flags = flags;
        if (flags == 0) {
            edited[1].m_Flags = 0;
        }
        // The subclass table still holds the INT_MAX case, which has a gap. That the class error
        // is reported instead shows the weapon class is settled before the subclasses are looked
        // at.
        Reload(g_itemClassDB, edited);
        char error[DB_ERROR_SIZE] = "";
        int line = 0;
        EXPECT_FALSE(ClientDBCheckWeaponSubclasses(error, sizeof error, &line));
        EXPECT_STREQ(error, text);
        EXPECT_EQ(line, expectedLine);
    }
    Reload(g_itemClassDB, classes);
    // The passing set: three weapon subclasses, unarmed 1, armour list of 4.
    Reload(g_itemSubClassDB, cases[0].rows);
    char error[DB_ERROR_SIZE];
    // The checks also fill the lists that the getters below read, so both must have passed before
    // those are asked.
    ASSERT_TRUE(ClientDBCheckWeaponSubclasses(error, sizeof error));
    ASSERT_TRUE(ClientDBCheckItemSubclasses(error, sizeof error));
    EXPECT_EQ(ClientDBGetNumWeaponSubclasses(), 3u);
    EXPECT_EQ(ClientDBGetUnarmedWeapon(), 1);
    EXPECT_NE(SDBItemSubclassGetSubClassRec(4, 3), nullptr);
    // Class 4 has a single row, subclass 3, so its list has slots 0 to 3. Slot 2 exists but is
    // empty, and 4 is the first number past the end; both answer null.
    EXPECT_EQ(SDBItemSubclassGetSubClassRec(4, 2), nullptr);
    EXPECT_EQ(SDBItemSubclassGetSubClassRec(4, 4), nullptr);

    // Two rows of one subclass number: the weapon list keeps the earlier row,
    // the per-class list the later one.
    Reload(g_itemSubClassDB, {sub(2, 0, 0x4), sub(2, 1, 0), sub(2, 1, 0), sub(4, 0, 0), sub(4, 0, 0)});
    ASSERT_TRUE(ClientDBCheckWeaponSubclasses(error, sizeof error)) << error;
    ASSERT_TRUE(ClientDBCheckItemSubclasses(error, sizeof error)) << error;
    // Three weapon rows but two distinct numbers, 0 and 1, so the repeated one is not counted.
    EXPECT_EQ(ClientDBGetNumWeaponSubclasses(), 2u);
    // Rows 1 and 2 have equal contents, so comparing addresses is what tells which one was kept.
    EXPECT_EQ(ClientDBGetWeaponSubclass(1), g_itemSubClassDB.GetRecordByIndex(1));
    EXPECT_EQ(SDBItemSubclassGetSubClassRec(2, 1), g_itemSubClassDB.GetRecordByIndex(2));
    EXPECT_EQ(SDBItemSubclassGetSubClassRec(4, 0), g_itemSubClassDB.GetRecordByIndex(4));
    g_itemSubClassDB.Free();
    g_itemClassDB.Free();
}

}  // namespace
