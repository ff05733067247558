// Patch download: 3 MiB offered at logon, the link cut half way, the resume
// from the trailer's offset, the MD5 check and the final name; names that
// walk out of the patch folder are refused; the trailer's rules.

#include "NetFixture.h"
#include "NetTestServers.h"

#include <random>

#include "net/FileDownload.h"

using namespace nettest;

namespace {

FileDownload* s_download = nullptr;

class Patch : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        NETIMPORTS imports = NetImports();
        imports.patchDownloadFeed = [](const uint8_t* bytes, uint32_t count) {
            if (s_download) {
                s_download->Proceed(bytes, count);
            }
        };
        NetSetImports(&imports);
    }
    void TearDown() override {
        s_download = nullptr;
        NetFixture::TearDown();
    }
    std::string Folder() const { return m_root.Path(); }

    static Bytes Md5Of(const Bytes& data) {
        MD5_CTX ctx;
        MD5Init(&ctx);
        MD5Update(&ctx, data.data(), data.size());
        Bytes out(16);
        MD5Final(out.data(), &ctx);
        return out;
    }
    static bool PatchOffered() { return ClientServices_GetPatchLength() != 0 && ClientServices_GetPatchFilename()[0]; }
    // Logs on, takes the offer and starts the download; the resume offset.
    uint64_t StartDownload(FileDownload& download, uint16_t port) {
        {
            std::lock_guard<std::mutex> g(s_lock);
            s_reports.clear();
        }
        Herald::ClientLink::SetPortForTests(port);
        ClientServices_Logon("player", "secret");
        EXPECT_TRUE(Pump([] { return Reported(LOGIN_STATE_PATCH_REQUIRED) && PatchOffered(); }));
        uint64_t offset = 99;
        bool send = download.Initialize(Folder().c_str(), ClientServices_GetPatchFilename(),
                                        ClientServices_GetPatchChecksum(), ClientServices_GetPatchLength(), &offset);
        EXPECT_TRUE(send);
        s_download = &download;
        ClientServices_PatchAccept(send, offset);
        return offset;
    }
};

TEST_F(Patch, DownloadCutHalfWayResumesAndIsRenamed) {
    std::mt19937 rng(3);
    LoginServerConfig lc;
    lc.fault = LoginFault::PatchRequired;
    lc.patch.resize(3 * 1024 * 1024);
    for (uint8_t& b : lc.patch) {
        b = uint8_t(rng());
    }
    lc.cutAfter = lc.patch.size() / 2;
    LoginServer server(lc);

    FileDownload first;
    EXPECT_EQ(StartDownload(first, server.Port()), 0u);
    ASSERT_TRUE(Pump([] { return Reported(LOGIN_STATE_DISCONNECTED); }, 20000));
    EXPECT_EQ(first.GetStatus(), uint32_t(DOWNLOAD_RUNNING));
    first.StopDownload();
    s_download = nullptr;
    std::string partial = Folder() + "/patch-1.kaf.partial";
    ASSERT_TRUE(testsupport::Exists(partial));
    std::string onDisk = testsupport::ReadBytes(partial);
    ASSERT_EQ(onDisk.size(), lc.patch.size() + 40);
    uint64_t received = GetU32(reinterpret_cast<const uint8_t*>(onDisk.data()) + lc.patch.size() + 24);
    EXPECT_GE(received, lc.cutAfter);
    EXPECT_LT(received, lc.patch.size());
    EXPECT_EQ(Bytes(onDisk.begin() + long(lc.patch.size()), onDisk.begin() + long(lc.patch.size()) + 4),
              (Bytes{0x66, 0x6E, 0x49, 0x44}));

    FileDownload second;
    uint64_t offset = StartDownload(second, server.Port());
    EXPECT_EQ(offset, received);
    ASSERT_TRUE(Pump([&] { return second.GetStatus() != DOWNLOAD_RUNNING; }, 20000));
    EXPECT_EQ(second.GetStatus(), uint32_t(DOWNLOAD_COMPLETE));
    {
        std::lock_guard<std::mutex> g(server.State().lock);
        EXPECT_EQ(server.State().resumeOffset, received);
    }
    second.CompleteDownload();
    EXPECT_FALSE(testsupport::Exists(partial));
    std::string final = testsupport::ReadBytes(Folder() + "/patch-1.kaf");
    EXPECT_TRUE(final == std::string(lc.patch.begin(), lc.patch.end()));
    ClientServices_PatchComplete(true);
}

TEST_F(Patch, RulesOfTheDownload) {
    Bytes data(5000, 0x11);
    Bytes md5 = Md5Of(data);
    uint64_t offset = 7;
    // Names that leave the patch folder.
    for (const char* name : {"../evil", "a/b", "..", "", "c:x", "sub\\file"}) {
        FileDownload d;
        EXPECT_FALSE(d.Initialize(Folder().c_str(), name, md5.data(), data.size(), &offset)) << name;
        EXPECT_EQ(d.GetStatus(), uint32_t(DOWNLOAD_FAILED));
        EXPECT_EQ(d.GetError(), uint32_t(DOWNLOAD_ERR_NAME));
    }
    EXPECT_FALSE(testsupport::Exists(m_root.Path() + "/../evil.partial"));

    // More than announced fails before anything lands past the total.
    {
        FileDownload d;
        ASSERT_TRUE(d.Initialize(Folder().c_str(), "p.kaf", md5.data(), data.size(), &offset));
        d.Proceed(data.data(), 4000);
        Bytes more(2000, 0x22);
        d.Proceed(more.data(), uint32_t(more.size()));
        EXPECT_EQ(d.GetStatus(), uint32_t(DOWNLOAD_FAILED));
        EXPECT_EQ(d.GetError(), uint32_t(DOWNLOAD_ERR_FILE));
        d.Destroy(true);
        EXPECT_FALSE(testsupport::Exists(Folder() + "/p.kaf.partial"));
    }
    // A partial file whose trailer is for another file starts over.
    {
        FileDownload d;
        ASSERT_TRUE(d.Initialize(Folder().c_str(), "q.kaf", md5.data(), data.size(), &offset));
        d.Proceed(data.data(), 1000);
        d.StopDownload();
        Bytes other = md5;
        other[0] ^= 1;
        FileDownload e;
        EXPECT_TRUE(e.Initialize(Folder().c_str(), "q.kaf", other.data(), data.size(), &offset));
        EXPECT_EQ(offset, 0u);
    }
    // A complete file under its final name is not fetched again; a wrong MD5 fails.
    {
        testsupport::WriteBytes(Folder() + "/r.kaf", std::string(data.begin(), data.end()));
        FileDownload d;
        EXPECT_FALSE(d.Initialize(Folder().c_str(), "r.kaf", md5.data(), data.size(), &offset));
        EXPECT_EQ(d.GetStatus(), uint32_t(DOWNLOAD_COMPLETE));
        Bytes wrong = md5;
        wrong[3] ^= 0x40;
        FileDownload e;
        ASSERT_TRUE(e.Initialize(Folder().c_str(), "s.kaf", wrong.data(), data.size(), &offset));
        e.Proceed(data.data(), uint32_t(data.size()));
        EXPECT_EQ(e.GetStatus(), uint32_t(DOWNLOAD_FAILED));
    }
    // An offer no disk holds fails as a full disk, with the true need.
    for (uint64_t size : {uint64_t(1) << 62, (uint64_t(1) << 52) + 5, uint64_t(1) << 50}) {
        SCOPED_TRACE(size);
        FileDownload d;
        EXPECT_FALSE(d.Initialize(Folder().c_str(), "huge.kaf", md5.data(), size, &offset));
        EXPECT_EQ(d.GetStatus(), uint32_t(DOWNLOAD_FAILED));
        EXPECT_EQ(d.GetError(), uint32_t(DOWNLOAD_ERR_DISK_FULL));
        EXPECT_EQ(d.GetSpaceNeeded(), ((size + 40) >> 20) + 1);
        d.Destroy(true);
        EXPECT_FALSE(testsupport::Exists(Folder() + "/huge.kaf.partial"));
    }
    FileDownload empty;
    EXPECT_EQ(empty.GetProgress(), 0.0f);
}

// The resume trailer is written once a mebibyte has come through this
// download, then after every block; a partial file already cut to the
// file's size is complete and is renamed.
TEST_F(Patch, TheTrailerFollowsFromTheFirstMebibyteAndAFinishedPartialIsRenamed) {
    const uint32_t block = 4096;
    const uint32_t mebibyte = 0x100000;
    Bytes data(3u * 1024 * 1024);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = uint8_t(i * 13 + (i >> 12));
    }
    Bytes md5 = Md5Of(data);
    // A download given up without a stop keeps the last trailer it wrote.
    struct Case {
        const char* name;
        uint32_t fed;
        uint32_t trailerReceived;
    };
    for (Case c : {Case{"a.kaf", mebibyte - block, 0u}, Case{"b.kaf", mebibyte, mebibyte},
                   Case{"c.kaf", mebibyte + block, mebibyte + block}}) {
        SCOPED_TRACE(c.fed);
        {
            FileDownload d;
            uint64_t offset = 9;
            ASSERT_TRUE(d.Initialize(Folder().c_str(), c.name, md5.data(), data.size(), &offset));
            EXPECT_EQ(offset, 0u);
            for (uint32_t at = 0; at < c.fed; at += block) {
                d.Proceed(data.data() + at, block);
            }
        }
        std::string bytes = testsupport::ReadBytes(Folder() + "/" + c.name + ".partial");
        ASSERT_EQ(bytes.size(), data.size() + 40);
        EXPECT_EQ(GetU32(reinterpret_cast<const uint8_t*>(bytes.data()) + data.size() + 24), c.trailerReceived);
    }
    const std::string partial = Folder() + "/t.kaf.partial";
    // A partial file cut to the file's size, not yet renamed.
    testsupport::WriteBytes(partial, std::string(data.begin(), data.end()));
    FileDownload d;
    uint64_t offset = 9;
    EXPECT_FALSE(d.Initialize(Folder().c_str(), "t.kaf", md5.data(), data.size(), &offset));
    EXPECT_EQ(d.GetStatus(), uint32_t(DOWNLOAD_COMPLETE));
    d.CompleteDownload();
    EXPECT_FALSE(testsupport::Exists(partial));
    EXPECT_TRUE(testsupport::ReadBytes(Folder() + "/t.kaf") == std::string(data.begin(), data.end()));
}

}  // namespace
