// Shaders: shader files, sharing by name, ARB fragment programs with
// parameters compiled at their creation, and the vertex-program environment
// rewrite.

#include "GxLeaks.h"
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "GxFixture.h"
#include "archive/Archive.h"
#include "base/Thread.h"
#include "gx/GxGl.h"
#include "tests/TestSupport.h"

namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    QStoreU32(b, v);
    out.insert(out.end(), b, b + 4);
}

// A pixel shader file with one permutation for the ARB fragment target (or
// the given magic and target): the colour is the parameter "color"
// (register 0); "spare" (register 1) is read by nothing.
const char* const kColorProgram = "!!ARBfp1.0\nPARAM c = program.local[0];\nMOV result.color, c;\nEND\n";

std::string WritePixelShader(const char* name, uint32_t permutations, const char* code = kColorProgram,
                             uint32_t paramType = CGxShaderParam::Type_Vector4, uint32_t magic = kGxPixelShaderMagic,
                             uint32_t target = CGxShader::Target_arbfp1) {
    std::vector<uint8_t> f;
    Put32(f, magic);
    Put32(f, kGxShaderVersion);
    Put32(f, permutations);
    for (uint32_t t = 0; t < 12; ++t) {
        Put32(f, t == target ? 60 : 0);
    }
    Put32(f, 0);  // first list: empty
    Put32(f, 2);  // second list
    const char* const names[2] = {"color", "spare"};
    for (uint32_t k = 0; k < 2; ++k) {
        char pname[64] = {};
        std::strcpy(pname, names[k]);
        f.insert(f.end(), pname, pname + 64);
        Put32(f, k);  // register
        for (int i = 0; i < 16; ++i) {
            Put32(f, 0);
        }
        Put32(f, paramType);
        Put32(f, 0);
        Put32(f, 0);
    }
    Put32(f, 0);  // kept bytes
    uint32_t n = uint32_t(std::strlen(code));
    Put32(f, n);
    f.insert(f.end(), code, code + n);
    while (f.size() % 4) {
        f.push_back(0);
    }
    // Shader files are game files: read through the file layer from the
    // install folder (the test's temporary folder).
    std::string dir = testing::TempDir() + "/gx_shaders";
    mkdir(dir.c_str(), 0755);
    testsupport::WriteBytes(dir + "/" + name, std::string(f.begin(), f.end()));
    QFile::DisableQFileCheckDisk();
    QFile::EnableDirectAccess(3);
    QFile::SetBasePath(dir.c_str());
    QFile::SetDataPath("Data\\");
    QFile::RebuildHash();
    return name;
}

// The rows of the thread table named like the compile thread, and the id
// of the last of them.
uint32_t CompileThreads(uint32_t* id) {
    QTHREADINFO rows[QTHREAD_MAX_THREADS];
    const uint32_t n = QThreadGetTable(rows, QTHREAD_MAX_THREADS);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n && i < QTHREAD_MAX_THREADS; ++i) {
        if (std::strcmp(rows[i].name, "GxCompile") == 0) {
            *id = rows[i].id;
            ++count;
        }
    }
    return count;
}

// Releases the file layer's tables after each test.
class GxShaderTest : public GxDeviceTest {
protected:
    void TearDown() override { QFile::Destroy(); }
};

}  // namespace

TEST_F(GxShaderTest, FragmentProgramDrawsItsParameter) {
    if (GxCaps().m_pixelShaderTarget != CGxShader::Target_arbfp1) {
        GTEST_SKIP() << "renderer without ARB fragment programs";
    }
    std::string path = WritePixelShader("gx_ps.zsd", 1);
    std::string upper = "GX_PS.ZSD";
    CGxPixelShader* a = nullptr;
    CGxPixelShader* b = nullptr;
    GxPixelShaderCreate(a, path.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Valid(), 1u);
    EXPECT_NE(a->m_apiObject, 0u);          // compiled at its creation
    GxPixelShaderCreate(b, upper.c_str());  // same name in another case: shared
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->m_refCount, 2u);
    CGxShaderParam* color = a->GetParam("color");
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(a->GetParam("Color"), nullptr);  // parameter names keep their case
    a->SetParam(color, C4Vector(0.0f, 1.0f, 0.0f, 1.0f));
    GxRsSet(GxRs_PixelShader, static_cast<void*>(a));
    DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
    EXPECT_EQ(Pixel(400, 300), 0xFF00FF00u);
    EXPECT_NE(a->m_apiObject, 0u);
    EXPECT_FALSE(color->m_changed);
    // A parameter is sent once after it is set, and only that parameter.
    auto callsOfDraw = [] {
        uint64_t before = GxGlCallCount();
        DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
        return GxGlCallCount() - before;
    };
    const uint64_t plain = callsOfDraw();
    EXPECT_EQ(callsOfDraw(), plain);
    a->SetParam(color, C4Vector(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(callsOfDraw(), plain + 1);
    EXPECT_EQ(callsOfDraw(), plain);
    GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
    DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
    EXPECT_EQ(Pixel(400, 300), 0xFFFF0000u);
    GxPixelShaderDestroy(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->m_refCount, 1u);
    GxPixelShaderDestroy(a);
}

// The validity flag says whether the program compiled as soon as the shader
// exists (callers choose their fallback from it before drawing; a compile
// still running on the device's compile thread is waited for), and making
// a program leaves the bound one in force.
TEST_F(GxShaderTest, CreationCompilesAndKeepsTheBoundProgram) {
    if (GxCaps().m_pixelShaderTarget != CGxShader::Target_arbfp1) {
        GTEST_SKIP() << "renderer without ARB fragment programs";
    }
    CGxPixelShader* bad = nullptr;
    GxPixelShaderCreate(bad, WritePixelShader("gx_bad.zsd", 1, "!!ARBfp1.0\nNOT AN INSTRUCTION;\nEND\n").c_str());
    ASSERT_NE(bad, nullptr);
    EXPECT_EQ(bad->Valid(), 0u);
    EXPECT_EQ(bad->m_compiling, nullptr);

    CGxPixelShader* green = nullptr;
    GxPixelShaderCreate(green, WritePixelShader("gx_green.zsd", 1).c_str());
    ASSERT_NE(green, nullptr);
    green->SetParam(green->GetParam("color"), C4Vector(0.0f, 1.0f, 0.0f, 1.0f));
    GxRsSet(GxRs_PixelShader, static_cast<void*>(green));
    DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
    ASSERT_EQ(Pixel(400, 300), 0xFF00FF00u);
    CGxPixelShader* other = nullptr;
    GxPixelShaderCreate(other, WritePixelShader("gx_other.zsd", 1).c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->Valid(), 1u);
    DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
    EXPECT_EQ(Pixel(400, 300), 0xFF00FF00u);
    GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
    DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
    GxPixelShaderDestroy(other);
    GxPixelShaderDestroy(green);
    GxPixelShaderDestroy(bad);
}

// On a driver whose context can be shared with another thread (the
// offscreen one of these tests), a new program compiles on the device's
// compile thread: the shader leaves its creation still compiling, and its
// first use takes the finished object in. A context replaced while programs
// compile takes them in first; the next bind makes each one again for the
// new context, through the same compile thread, which gave up the old
// context's share and took the new one's without ending (its driver state
// is released while the device waits, never at a thread exit that could
// run beside a video restart).
TEST_F(GxShaderTest, ProgramsCompileOnTheCompileThreadAcrossAContextChange) {
    if (GxCaps().m_pixelShaderTarget != CGxShader::Target_arbfp1) {
        GTEST_SKIP() << "renderer without ARB fragment programs";
    }
    const std::string greenPath = WritePixelShader("gx_thread_green.zsd", 1);
    const std::string badPath = WritePixelShader("gx_thread_bad.zsd", 1, "!!ARBfp1.0\nMOV result.color;\nEND\n");
    CGxPixelShader* green = nullptr;
    CGxPixelShader* bad = nullptr;
    GxPixelShaderCreate(green, greenPath.c_str());
    GxPixelShaderCreate(bad, badPath.c_str());
    ASSERT_NE(green, nullptr);
    ASSERT_NE(bad, nullptr);
    EXPECT_NE(green->m_compiling, nullptr) << "compiled on the calling thread";
    EXPECT_EQ(green->m_apiObject, 0u);
    green->SetParam(green->GetParam("color"), C4Vector(0.0f, 1.0f, 0.0f, 1.0f));
    GxRsSet(GxRs_PixelShader, static_cast<void*>(green));
    DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
    EXPECT_EQ(Pixel(400, 300), 0xFF00FF00u);
    EXPECT_EQ(green->m_compiling, nullptr);
    EXPECT_EQ(green->Valid(), 1u);
    EXPECT_EQ(bad->Valid(), 0u);
    GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
    uint32_t thread = 0;
    ASSERT_EQ(CompileThreads(&thread), 1u);

    CGxPixelShader* again = nullptr;
    GxPixelShaderCreate(again, WritePixelShader("gx_thread_again.zsd", 1).c_str());
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(GxDevSetFormat(WindowFormat()), 1);
    EXPECT_EQ(again->m_compiling, nullptr);
    EXPECT_EQ(again->m_apiObject, 0u);  // given up with the old context
    uint32_t after = 0;
    EXPECT_EQ(CompileThreads(&after), 1u);
    EXPECT_EQ(after, thread);
    GxDeviceTest::SetUp();  // the new context's drawing state
    again->SetParam(again->GetParam("color"), C4Vector(0.0f, 0.0f, 1.0f, 1.0f));
    GxRsSet(GxRs_PixelShader, static_cast<void*>(again));
    DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
    EXPECT_EQ(Pixel(400, 300), 0xFF0000FFu);
    EXPECT_EQ(again->Valid(), 1u);
    EXPECT_EQ(CompileThreads(&after), 1u);
    EXPECT_EQ(after, thread);
    GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
    GxPixelShaderDestroy(again);
    GxPixelShaderDestroy(bad);
    GxPixelShaderDestroy(green);
}

// A program the compile thread made, drawn, then destroyed while the window's
// context still draws with it (the null render state reaches the driver
// only at the next draw), stays in that context until the context ends; the
// driver then frees the program's parts for the compile thread's context
// into that context, which must still be there. Freed memory is filled
// (glibc's perturbation), so a context gone first shows as a crash or a
// hang on a lock word of it; the alarm makes a hang a failure.
TEST_F(GxShaderTest, AProgramDestroyedWhileDrawnOutlivesNoCompileContext) {
    if (GxCaps().m_pixelShaderTarget != CGxShader::Target_arbfp1) {
        GTEST_SKIP() << "renderer without ARB fragment programs";
    }
    const std::string path = WritePixelShader("gx_drawn.zsd", 1);
    mallopt(M_PERTURB, 0xA5);
    alarm(300);
    for (int round = 0; round < 3; ++round) {
        CGxPixelShader* shader = nullptr;
        GxPixelShaderCreate(shader, path.c_str());
        ASSERT_NE(shader, nullptr);
        EXPECT_NE(shader->m_compiling, nullptr) << "compiled on the calling thread";
        shader->SetParam(shader->GetParam("color"), C4Vector(0.0f, 1.0f, 0.0f, 1.0f));
        GxRsSet(GxRs_PixelShader, static_cast<void*>(shader));
        DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
        EXPECT_EQ(Pixel(400, 300), 0xFF00FF00u);
        GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
        GxPixelShaderDestroy(shader);
        ASSERT_EQ(GxDevSetFormat(WindowFormat()), 1) << "round " << round;
        GxDeviceTest::SetUp();
        DrawQuad(0, 0, 800, 600, 0xFFFF0000u);
        EXPECT_EQ(Pixel(400, 300), 0xFFFF0000u) << "round " << round;
    }
    alarm(0);
    mallopt(M_PERTURB, 0);
}

TEST_F(GxShaderTest, ShaderFilesThatDoNotMatchStayEmpty) {
    std::string three = WritePixelShader("gx_ps3.zsd", 3);
    CGxPixelShader* s = nullptr;
    GxPixelShaderCreate(s, three.c_str());  // three permutations asked as one
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Valid(), 0u);
    EXPECT_EQ(s->m_code.Count(), 0u);
    GxPixelShaderDestroy(s);
    // A vertex shader file named as a pixel shader, and a file with no block
    // for the device's target.
    const struct {
        const char* name;
        uint32_t magic, target;
    } foreign[] = {{"gx_vs.zsd", kGxVertexShaderMagic, CGxShader::Target_arbfp1},
                   {"gx_ps9.zsd", kGxPixelShaderMagic, CGxShader::Target_atifs}};
    for (const auto& c : foreign) {
        std::string path = WritePixelShader(c.name, 1, kColorProgram, CGxShaderParam::Type_Vector4, c.magic, c.target);
        CGxPixelShader* f = nullptr;
        GxPixelShaderCreate(f, path.c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->Valid(), 0u) << c.name;
        EXPECT_EQ(f->m_code.Count(), 0u) << c.name;
        GxPixelShaderDestroy(f);
    }
    // The file says "color" is a matrix: a vector set on it is dropped
    // rather than ending the program.
    std::string matrix = WritePixelShader("gx_psm.zsd", 1, kColorProgram, CGxShaderParam::Type_Matrix44);
    CGxPixelShader* m = nullptr;
    GxPixelShaderCreate(m, matrix.c_str());
    ASSERT_NE(m, nullptr);
    CGxShaderParam* color = m->GetParam("color");
    ASSERT_NE(color, nullptr);
    m->SetParam(color, C4Vector(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(color->m_changed, 0u);
    EXPECT_EQ(color->m_value[1], 0.0f);
    EXPECT_EQ(m->m_paramsChanged, 0u);
    GxPixelShaderDestroy(m);
    CGxPixelShader* missing = nullptr;
    GxPixelShaderCreate(missing, (three + ".none").c_str());
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->Valid(), 0u);
    GxPixelShaderDestroy(missing);
}

TEST(GxShaderTextTest, VertexProgramEnvironmentRewrite) {
    std::string text = "!!ARBvp1.0\nPARAM c0[16] = { program.local[0..15] };\nEND\n";
    std::vector<char> buf(text.begin(), text.end());
    EXPECT_TRUE(GxVertexProgramEnvRewrite(buf.data(), uint32_t(buf.size()), 96));
    std::string out(buf.begin(), buf.end());
    std::string line = "PARAM c0[96]={program.env[0..95]};";
    line.append(std::string("PARAM c0[16] = { program.local[0..15] };").size() - line.size(), ' ');
    EXPECT_EQ(out, "!!ARBvp1.0\n" + line + "\nEND\n");
    // A declaration that would not fit before the newline is not written.
    std::vector<char> tight(text.begin(), text.end());
    GxVertexProgramEnvRewrite(tight.data(), uint32_t(tight.size()), 1000000);
    std::string kept(tight.begin(), tight.end());
    EXPECT_EQ(kept, "!!ARBvp1.0\nPARAM c0[16] = { program.env  [0..15] };\nEND\n");
}
