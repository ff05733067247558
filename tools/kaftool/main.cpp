// kaftool: lists and extracts files through the file layer, exactly as the
// client sees them.
//
//   kaftool [--base DIR] [--archive PATH [PRIORITY]]... list [ARCHIVE-INDEX]
//   kaftool [--base DIR] [--archive PATH [PRIORITY]]... cat NAME
//   kaftool [--base DIR] [--archive PATH [PRIORITY]]... extract NAME OUT
//   kaftool --base DIR --startup ...     (opens the client's start-up archive list)

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "tools/ToolHelp.h"


namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "kaftool: %s\n", message.c_str());
    return 1;
}

int PrintName(const char* name, void*) {
    std::printf("%s\n", name);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (ToolAnswersHelp(
            argc, argv,
            "kaftool [--base DIR] [--startup] [--archive PATH [PRIORITY]]... list [N] | cat NAME | extract NAME OUT",
            "Lists, prints or extracts the files of KAF archives, zip files and loose files as the client finds them.")) {
        return 0;
    }
    std::vector<QArchive*> archives;
    bool startup = false;
    int i = 1;
    QFile::DisableQFileCheckDisk();
    QFile::EnableDirectAccess(3);
    QFile::SetDataPath("Data\\");
    for (; i < argc; ++i) {
        std::string opt = argv[i];
        if (opt == "--base" && i + 1 < argc) {
            QFile::SetBasePath(argv[++i]);
        } else if (opt == "--startup") {
            startup = true;
        } else if (opt == "--archive" && i + 1 < argc) {
            const char* path = argv[++i];
            int32_t priority = 0;
            if (i + 1 < argc && (std::isdigit(static_cast<unsigned char>(argv[i + 1][0])) || argv[i + 1][0] == '-')) {
                priority = std::atoi(argv[++i]);
            }
            QArchive* archive = nullptr;
            if (!QFile::OpenArchive(path, priority, 0, &archive)) {
                return Fail(std::string("cannot open archive ") + path);
            }
            archives.push_back(archive);
        } else {
            break;
        }
    }
    if (startup) {
        OpenArchives();
    }
    if (i >= argc) {
        return Fail("usage: kaftool [--base DIR] [--startup] [--archive PATH [PRIORITY]]... list|cat|extract ...");
    }
    std::string cmd = argv[i];
    int status = 0;
    if (cmd == "list") {
        size_t index = i + 1 < argc ? size_t(std::atoi(argv[i + 1])) : 0;
        if (index >= archives.size() || !QFile::List(archives[index], PrintName, nullptr)) {
            status = Fail("nothing to list");
        }
    } else if ((cmd == "cat" && i + 1 < argc) || (cmd == "extract" && i + 2 < argc)) {
        void* data = nullptr;
        uint32_t size = 0;
        // The archives named on the command line are asked first, in their
        // order (a zip file is read only through its own archive), then the
        // file layer's search.
        bool loaded = false;
        for (QArchive* archive : archives) {
            if (QFile::Load(archive, argv[i + 1], &data, &size, 0, 0, nullptr)) {
                loaded = true;
                break;
            }
        }
        if (!loaded && !QFile::LoadFile(argv[i + 1], &data, &size, 0, nullptr)) {
            status = Fail(std::string("cannot load ") + argv[i + 1]);
        } else {
            FILE* out = cmd == "cat" ? stdout : std::fopen(argv[i + 2], "wb");
            if (out == nullptr || std::fwrite(data, 1, size, out) != size) {
                status = Fail("cannot write the output");
            }
            if (out != nullptr && out != stdout) {
                std::fclose(out);
            }
            QFile::Unload(data);
        }
    } else {
        status = Fail("unknown command " + cmd);
    }
    for (QArchive* archive : archives) {
        QFile::CloseArchive(archive);
    }
    CloseArchives();
    return status;
}
