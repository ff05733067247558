// kafwrite: builds a KAF archive from a manifest or a folder, or a ".bz"
// compressed loose file.
//
//   kafwrite OUT.KAF --list MANIFEST [--expected DIR]
//   kafwrite OUT.KAF --dir FOLDER [--method NAME] [--sector N] [--prefix N]
//   kafwrite --bz OUT SOURCE
//
// Manifest lines ('#' starts a comment; sources are relative to the manifest):
//   sector N | prefix N | hashcount N | nolistfile | noattributes
//   file NAME SOURCE [METHOD] [single] [encrypt] [fixkey] [huff=N] [badcrc]
//   delete NAME
// METHOD: stored, zlib, bzip2, implode, huffman, adpcm-mono, adpcm-stereo,
// or mask=0xNN (a method mask of several).

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "tools/kafwrite/KafWriter.h"
#include "tools/ToolHelp.h"


namespace fs = std::filesystem;

namespace {

// Returns the exit code, so that main can report and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kafwrite: %s\n", message.c_str());
    return 1;
}

// Applies a method word to a file; false for an unknown word.
bool ApplyMethod(const std::string& word, KafWriteFile* f) {
    struct Named {
        const char* name;
        uint8_t mask;
    };
    // Each of these words selects the multi-method form with one method in the mask. "pkware"
    // therefore differs from "implode", which sets a file flag of its own and no mask.
    static const Named named[] = {{"zlib", QCOMP_ZLIB},
                                  {"bzip2", QCOMP_BZIP2},
                                  {"huffman", QCOMP_HUFFMAN},
                                  {"adpcm-mono", QCOMP_ADPCM_MONO},
                                  {"adpcm-stereo", QCOMP_ADPCM_STEREO},
                                  {"pkware", QCOMP_PKWARE}};
    // Nothing needs setting, since a file without a compression flag is stored as it is. The word
    // does not undo an earlier method on the same line.
    if (word == "stored") {
        return true;
    }
    if (word == "implode") {
        f->flags |= KAF_FILE_IMPLODE;
        return true;
    }
    for (const Named& n : named) {
        if (word == n.name) {
            f->flags |= KAF_FILE_COMPRESS;
            // The mask is replaced, not added to, so the last of several method words wins;
            // combinations need the mask= form. If "implode" is given as well, the encoder tests
            // the compress flag first and uses the mask.
            f->methods = n.mask;
            return true;
        }
    }
    // rfind with position 0 tests for a prefix only. Base 0 lets strtoul accept hexadecimal and
    // decimal alike: mask=0x12 and mask=18 are the same. Only the low 8 bits are kept.
    if (word.rfind("mask=", 0) == 0) {
        f->flags |= KAF_FILE_COMPRESS;
        f->methods = uint8_t(std::strtoul(word.c_str() + 5, nullptr, 0));
        return true;
    }
    return false;
}

// Appends to files in manifest order, which becomes the block order in the archive. After an error
// the entries read so far remain in the list, so the caller has to stop there.
bool ParseManifest(const fs::path& manifest, std::vector<KafWriteFile>* files, KafWriteOptions* options,
                   std::string* error) {
    std::ifstream in(manifest);
    if (!in) {
        *error = "cannot read " + manifest.string();
        return false;
    }
    fs::path root = manifest.parent_path();
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // getline removes only the line feed, so a manifest with CRLF line ends would otherwise
        // keep a carriage return.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string cmd;
        // The '#' test looks at the first word only; further along a "file" line, '#' would be
        // read as an option word and rejected.
        if (!(words >> cmd) || cmd[0] == '#') {
            continue;
        }
        std::string where = manifest.string() + ":" + std::to_string(number) + ": ";
        // These settings hold for the whole archive wherever they stand in the manifest, because
        // writing starts only after the last line is read. A repeated one overrides the earlier
        // value.
        if (cmd == "sector" || cmd == "prefix" || cmd == "hashcount") {
            uint32_t v = 0;
            words >> v;
            (cmd == "sector" ? options->sectorShift : cmd == "prefix" ? options->prefix : options->hashCount) = v;
        } else if (cmd == "nolistfile") {
            options->listfile = false;
        } else if (cmd == "noattributes") {
            options->attributes = false;
        } else if (cmd == "delete") {
            KafWriteFile f;
            words >> f.name;
            f.deleted = true;
            files->push_back(f);
        } else if (cmd == "file") {
            KafWriteFile f;
            std::string source;
            // Words are split at white space, so neither the name nor the source path can contain
            // a space.
            words >> f.name >> source;
            // Joining with an absolute source yields that path itself, so only relative sources
            // are looked up beside the manifest.
            if (!KafReadFile(root / source, &f.data)) {
                *error = where + "cannot read " + source;
                return false;
            }
            std::string word;
            // The remaining words may come in any order; whatever is not recognised here is tried
            // as a method name before the line is refused.
            while (words >> word) {
                if (word == "single") {
                    f.flags |= KAF_FILE_SINGLE_UNIT;
                } else if (word == "encrypt") {
                    f.flags |= KAF_FILE_ENCRYPTED;
                } else if (word == "fixkey") {
                    // The adjusted key has a meaning only for an enciphered file, so this word
                    // switches on both flags.
                    f.flags |= KAF_FILE_ENCRYPTED | KAF_FILE_FIX_KEY;
                } else if (word.rfind("huff=", 0) == 0) {
                    f.huffmanType = uint8_t(std::atoi(word.c_str() + 5));
                } else if (word == "badcrc") {
                    f.badCrc = true;
                } else if (!ApplyMethod(word, &f)) {
                    *error = where + "unknown word " + word;
                    return false;
                }
            }
            files->push_back(f);
        } else {
            *error = where + "unknown command " + cmd;
            return false;
        }
    }
    return true;
}

// Adds every regular file below the folder, all with the same method. The walk has no defined
// order, so the block order may differ between file systems.
bool CollectFolder(const fs::path& folder, const std::string& method, std::vector<KafWriteFile>* files,
                   std::string* error) {
    std::error_code ec;
    // With the error_code forms a failed open or step does not throw but ends the loop; ec is
    // looked at again afterwards to tell a failure from a normal end.
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) {
            continue;
        }
        KafWriteFile f;
        f.name = fs::relative(it->path(), folder).generic_string();
        for (char& c : f.name) {
            c = c == '/' ? '\\' : c;
        }
        // The method word is checked once per file, so an unknown one shows up as a failure to add
        // the first file.
        if (!KafReadFile(it->path(), &f.data) || !ApplyMethod(method, &f)) {
            *error = "cannot add " + it->path().string();
            return false;
        }
        files->push_back(f);
    }
    if (ec) {
        *error = "cannot walk " + folder.string();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (ToolAnswersHelp(
            argc, argv,
            "kafwrite OUT.KAF --list MANIFEST [--expected DIR] | OUT.KAF --dir FOLDER [--method NAME] [--sector N] [--prefix N] | --bz OUT SOURCE",
            "Writes a KAF archive from a manifest or a folder, or one bzip2-packed file.")) {
        return 0;
    }
    // This form is tested first because argv[1] is the output name in the other two.
    if (argc == 4 && std::strcmp(argv[1], "--bz") == 0) {
        std::vector<uint8_t> data;
        std::string error;
        if (!KafReadFile(argv[3], &data)) {
            return Fail(std::string("cannot read ") + argv[3]);
        }
        return KafWriteBz(argv[2], data, &error) ? 0 : Fail(error);
    }
    if (argc < 4) {
        return Fail(
            "usage: kafwrite OUT.KAF --list MANIFEST [--expected DIR] | "
            "OUT.KAF --dir FOLDER [--method NAME] [--sector N] [--prefix N] | --bz OUT SOURCE");
    }
    std::string out = argv[1];
    std::vector<KafWriteFile> files;
    KafWriteOptions options;
    std::string error;
    std::string expected;
    std::string method = "zlib";
    std::string folder;
    std::string list;
    // Options are read as name and value pairs after the output name; testing i + 1 keeps the
    // value inside argv.
    for (int i = 2; i + 1 < argc; i += 2) {
        std::string opt = argv[i];
        if (opt == "--list") {
            list = argv[i + 1];
        } else if (opt == "--dir") {
            folder = argv[i + 1];
        } else if (opt == "--expected") {
            expected = argv[i + 1];
        } else if (opt == "--method") {
            method = argv[i + 1];
        } else if (opt == "--sector") {
            options.sectorShift = uint32_t(std::atoi(argv[i + 1]));
        } else if (opt == "--prefix") {
            options.prefix = uint32_t(std::atoi(argv[i + 1]));
        } else {
            return Fail("unknown option " + opt);
        }
    }
    // The manifest is read after the command line, so its sector and prefix lines override the
    // options given there. With both sources present, the manifest's files come before the
    // folder's.
    if (!list.empty() && !ParseManifest(list, &files, &options, &error)) {
        return Fail(error);
    }
    if (!folder.empty() && !CollectFolder(folder, method, &files, &error)) {
        return Fail(error);
    }
    if (!KafWriteArchive(out, files, options, &error)) {
        return Fail(error);
    }
    // KafWriteArchive works on its own copy of the list, so the special files it adds are not here
    // and get no expected output. Deletion markers have no contents to write either.
    if (!expected.empty()) {
        for (const auto& f : files) {
            if (f.deleted) {
                continue;
            }
            // Turns the backslashes of the archive name back into separators, so that the output
            // folder has the same tree.
            std::string rel = f.name;
            for (char& c : rel) {
                c = c == '\\' ? '/' : c;
            }
            fs::path target = fs::path(expected) / rel;
            fs::create_directories(target.parent_path());
            // Uses the options after the manifest changed them, the same ones the archive was
            // written with.
            std::vector<uint8_t> bytes = KafExpectedContents(f, options);
            std::ofstream o(target, std::ios::binary);
            o.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
    }
    return 0;
}
