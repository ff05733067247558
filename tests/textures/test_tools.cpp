// The image tool as a user runs it: absolute paths, missing files, and
// headers whose sizes the file cannot hold.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "TexTestUtil.h"

namespace {

struct ToolRun {
    int status = -1;  // exit code, -1 when it did not exit
    std::string err;
};

ToolRun Ztx2Png(const std::string& in, const std::string& out) {
    std::string tool = std::string(std::getenv("CLIENT_BINARY_DIR")) + "/tools/ztx/ztx2png";
    std::string errFile = out + ".err";
    std::string command = "'" + tool + "' '" + in + "' '" + out + "' 2>'" + errFile + "'";
    int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = testsupport::ReadBytes(errFile, "");
    return run;
}

TEST(Ztx2Png, PathsAndImpossibleSizes) {
    testsupport::TempFolder dir("ztx2png");
    const std::string out = dir.Path() + "/out.png";
    ToolRun tga = Ztx2Png(FixtureDir() + "/t24.tga", out);  // absolute
    EXPECT_EQ(tga.status, 0) << tga.err;
    ToolRun missing = Ztx2Png(dir.Path() + "/nothere.tga", out);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;

    // A small file whose header claims sides the file cannot hold.
    for (uint32_t side : {32768u, 16384u}) {
        SCOPED_TRACE(side);
        std::vector<uint8_t> file = ZtxWrite(PatternImage(16, 16), {1, 0, 8, false});
        QStoreU32(file.data() + 12, side);
        QStoreU32(file.data() + 16, side);
        WriteFileBytes(dir.Path() + "/big.ztx", file);
        ToolRun big = Ztx2Png(dir.Path() + "/big.ztx", out);
        EXPECT_EQ(big.status, 1) << big.err;
        EXPECT_NE(big.err.find("not a ZTX file"), std::string::npos) << big.err;
    }
}

}  // namespace
