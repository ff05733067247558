// sampleinstall: lays out an install folder of the client from a source tree.
//
//   sampleinstall SOURCE DEST
//
// Every file of SOURCE is copied to the same place under DEST, except that a
// folder whose name ends in ".KAF" (any letter case) becomes one KAF archive
// of that name, holding the folder's files under their relative game paths
// (backslashes), zlib-compressed. Files already in DEST that the source does
// not name are left alone, so settings a client run wrote back survive.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "tools/kafwrite/KafWriter.h"
#include "tools/ToolHelp.h"


namespace fs = std::filesystem;

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "sampleinstall: %s\n", message.c_str());
    return 1;
}

bool IsArchiveFolder(const fs::path& path) {
    std::string name = path.filename().string();
    if (name.size() < 4) {
        return false;
    }
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return ext == ".KAF";
}

// Packs the folder's files into the archive `out`.
bool WriteArchive(const fs::path& folder, const fs::path& out, std::string* error) {
    std::vector<KafWriteFile> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) {
            continue;
        }
        KafWriteFile file;
        file.name = fs::relative(it->path(), folder).generic_string();
        for (char& c : file.name) {
            c = c == '/' ? '\\' : c;
        }
        file.flags = KAF_FILE_COMPRESS;
        file.methods = QCOMP_ZLIB;
        if (!KafReadFile(it->path(), &file.data)) {
            *error = "cannot read " + it->path().string();
            return false;
        }
        files.push_back(std::move(file));
    }
    if (ec) {
        *error = "cannot walk " + folder.string();
        return false;
    }
    fs::create_directories(out.parent_path(), ec);
    return KafWriteArchive(out.string(), files, KafWriteOptions(), error);
}

// Copies `from` into `to` unless `to` already holds the same bytes.
bool CopyFile(const fs::path& from, const fs::path& to, std::string* error) {
    std::vector<uint8_t> source;
    std::vector<uint8_t> existing;
    if (!KafReadFile(from, &source)) {
        *error = "cannot read " + from.string();
        return false;
    }
    if (KafReadFile(to, &existing) && existing == source) {
        return true;
    }
    std::error_code ec;
    fs::create_directories(to.parent_path(), ec);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(source.data()), static_cast<std::streamsize>(source.size()));
    if (!out) {
        *error = "cannot write " + to.string();
        return false;
    }
    return true;
}

bool Lay(const fs::path& source, const fs::path& dest, std::string* error) {
    std::error_code ec;
    for (auto it = fs::directory_iterator(source, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        fs::path target = dest / path.filename();
        if (it->is_directory()) {
            bool ok = IsArchiveFolder(path) ? WriteArchive(path, target, error) : Lay(path, target, error);
            if (!ok) {
                return false;
            }
        } else if (it->is_regular_file() && !CopyFile(path, target, error)) {
            return false;
        }
    }
    if (ec) {
        *error = "cannot list " + source.string();
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "sampleinstall SOURCE DEST", "Lays out the sample install from its sources.")) {
        return 0;
    }
    if (argc != 3) {
        return Fail("usage: sampleinstall SOURCE DEST");
    }
    std::string error;
    if (!fs::is_directory(argv[1])) {
        return Fail(std::string("no source folder ") + argv[1]);
    }
    if (!Lay(argv[1], argv[2], &error)) {
        return Fail(error);
    }
    return 0;
}
