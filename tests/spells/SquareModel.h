// A model file of our own for the spell frames: a flat square a yard a
// side, drawn unlit in white, whose one sequence lasts a second; written
// into a fresh install folder of the test's, which the file layer then
// reads, with the background reads that load it; and all of it ended.
#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/FileLayer.h"
#include "model/IModel.h"
#include "textures/AsyncLoader.h"
#include "textures/Texture.h"
#include "tools/mdlwrite/MdlWriter.h"

namespace spelltest {

inline const char* const kSquareDesc =
    "version 800\nmodel Square\nbounds 1 -0.5 -0.5 -0.5 0.5 0.5 0.5\n"
    "sequence Stand 0 1000\n"
    "texture 0 - 0\nmaterial 0\nlayer filter=0 shading=1 texture=0\n"
    "geoset material=0 radius=1 min=-0.5,-0.5,0 max=0.5,0.5,0\n"
    "vertex -0.5 -0.5 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
    "vertex 0.5 -0.5 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
    "vertex 0.5 0.5 0 n=0,0,1 uv=1,1 b=0,0,0,0\n"
    "vertex -0.5 0.5 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
    "batch 3 0 1 2 0 2 3\n"
    "bone Root geoset=0\npivot 0 0 0\n";

// The square as a falling shard: its root rises a yard over the sequence,
// so the model animates and its one play ends, and three event objects
// fire in turn, 100 ms apart: sound 31, camera shake 33, sound 32, and
// again.
inline const std::string kShardDesc = std::string(kSquareDesc) +
                                      "track translation linear\nkey 0 0,0,0\nkey 1000 0,0,1\n"
                                      "event $SND31 parent=Root times=100,400\npivot 0 0 0\n"
                                      "event $SHK33 parent=Root times=200,500\npivot 0 0 0\n"
                                      "event $SND32 parent=Root times=300,600\npivot 0 0 0\n";

// The install folder (ending in a slash) named after STEM and the process,
// with the square at Spells/FILE, the file layer over it; empty on failure.
inline std::string WriteSquareInstall(const char* stem, const char* file) {
    const std::string root =
        (std::filesystem::temp_directory_path() / (std::string(stem) + "_" + std::to_string(getpid()))).string() + "/";
    std::filesystem::create_directories(root + "Spells");
    MDLDATA model;
    std::string error;
    if (!MdlDescParse(kSquareDesc, &model, &error)) {
        return "";
    }
    const std::vector<uint8_t> bytes = MdlWriteBinary(model);
    if (!MdlWriteFile(root + "Spells/" + file, bytes.data(), bytes.size())) {
        return "";
    }
    QFile::SetBasePath(root.c_str());
    QFile::RebuildHash();
    AsyncFileReadInitialize();
    return root;
}

// Ends the reads, the models and textures they made, and the install.
inline void EndSquareInstall(const std::string& root) {
    AsyncFileReadWaitAll();
    AsyncModelPollHandler();
    AsyncFileReadDestroy();
    ModelDestroy();
    TextureDestroy();
    QFileClearHash();
    std::filesystem::remove_all(root);
}

}  // namespace spelltest
