// peoplewrite FOLDER: writes the sample world's people (character and
// creature models, their skins, faces and hair) under FOLDER by their game
// paths, backslashes turned into folders.

#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/ToolHelp.h"
#include "tools/peoplewrite/PeopleWriter.h"
#include "tools/ztx/ZtxWriter.h"

int main(int argc, char** argv) {
    if (ToolAnswersHelp(argc, argv, "peoplewrite FOLDER",
                        "Writes the sample characters', townsfolk's and boar's models and textures under FOLDER.")) {
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: peoplewrite FOLDER\n");
        return 2;
    }
    std::vector<PeopleFile> files;
    std::string error;
    if (!PeopleWriteAll(&files, &error)) {
        std::fprintf(stderr, "peoplewrite: %s\n", error.c_str());
        return 1;
    }
    for (const PeopleFile& file : files) {
        std::string relative = file.path;
        for (char& c : relative) {
            c = c == '\\' ? '/' : c;
        }
        const std::filesystem::path out = std::filesystem::path(argv[1]) / relative;
        std::error_code ec;
        std::filesystem::create_directories(out.parent_path(), ec);
        if (!WriteFileBytes(out.string(), file.bytes)) {
            std::fprintf(stderr, "peoplewrite: cannot write %s\n", out.string().c_str());
            return 1;
        }
    }
    return 0;
}
