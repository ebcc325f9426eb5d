// TIdHTTP against a real nginx on loopback: a 50 MB package into a file with its progress, and
// the manifest and package fetched over one kept-alive connection.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HttpTestSupport.h"
#include "base/Stream.h"
#include "support/Nginx.h"
#include "support/ScratchFolder.h"

namespace {
// The suite-level hooks build this state once for every test in the suite, so the 50 MB package is
// written and nginx is started only once; each test adds its own files under Root and removes
// them.
class NginxFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The scratch folder is created first because both the served files and each test's
        // download go under its path.
        Folder = new TScratchFolder();
        Root = Folder->Path();
        std::filesystem::create_directories(Root + "/tvupdate");
        // 50 MiB is exactly 1600 blocks of 32768, so the extra 123 bytes leave a short last block
        // after 1600 full ones.
        Package = Body(50 * 1024 * 1024 + 123, 7);
        std::ofstream(Root + "/tvupdate/1.2.3.zip", std::ios::binary).write(Package.data(), static_cast<std::streamsize>(Package.size()));
        // The manifest ends in CR LF, and the tests compare it byte for byte, so the line end is
        // part of what is checked.
        std::ofstream(Root + "/tvupdate/UPDATEQZ.txt", std::ios::binary) << "VE|1.2.3\r\n";
        // The server is started only after both files exist, so the first request already finds
        // them.
        Server = new TestNginx(Root);
    }
    static void TearDownTestSuite()
    {
        // The server is stopped before the folder it serves from is deleted; clearing Package
        // gives back its 50 MB between suites.
        delete Server;
        Server = nullptr;
        delete Folder;
        Folder = nullptr;
        Package.clear();
    }
    // These static members are null or empty outside the suite and are shared by every test in it.
    static TScratchFolder* Folder;
    static std::string Root;
    static std::string Package;
    static TestNginx* Server;
};
TScratchFolder* NginxFixture::Folder = nullptr;
std::string NginxFixture::Root;
std::string NginxFixture::Package;
TestNginx* NginxFixture::Server = nullptr;
}  // namespace

TEST_F(NginxFixture, PackageOf50MBArrivesWholeWithMonotonicProgress)
{
    TIdHTTP http;
    SetUpLikeWizard(http);
    WorkLog log;
    log.Attach(http);
    // The download goes into the served root, next to the package but under a name no test
    // requests.
    const std::string path = Root + "/download.bin";
    {
        TFileStream file(path, fmCreate);
        http.Get(Server->Url("/tvupdate/1.2.3.zip"), file);
        EXPECT_EQ(file.Size(), static_cast<std::int64_t>(Package.size()));
    }
    std::string got;
    {
        std::ifstream in(path, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_TRUE(got == Package) << "downloaded file differs from the served one";
    // At least a begin event, one work event and an end event.
    ASSERT_GE(log.Events.size(), 3u);
    // The begin event carries the length announced by Content-Length, here 52428923.
    EXPECT_EQ(log.Events.front(), "begin read " + std::to_string(Package.size()));
    EXPECT_EQ(log.Events.back(), "end read");
    ASSERT_FALSE(log.Totals.empty());
    // Totals are running counts: each one must grow, and by at most 32768, so progress never
    // stalls in a report or jumps by more than one block.
    for (std::size_t i = 1; i < log.Totals.size(); ++i) {
        ASSERT_LT(log.Totals[i - 1], log.Totals[i]);
        ASSERT_LE(log.Totals[i] - log.Totals[i - 1], 32768);
    }
    // With a length body only payload bytes are counted, so the last total is exactly the package
    // size; the chunked test below expects more.
    EXPECT_EQ(log.Totals.back(), static_cast<std::int64_t>(Package.size()));
    std::filesystem::remove(path);
}

TEST_F(NginxFixture, ManifestAndPackageShareOneConnection)
{
    TIdHTTP http;
    SetUpLikeWizard(http);
    int connects = 0;
    // The bool adds 0 or 1, so only hsConnected statuses are counted.
    http.OnStatus = [&](TIdComponent*, TIdStatus status, const std::string&) { connects += status == TIdStatus::hsConnected; };
    TMemoryStream manifest, package;
    http.Get(Server->Url("/tvupdate/UPDATEQZ.txt"), manifest);
    EXPECT_EQ(manifest.AsString(), "VE|1.2.3\r\n");
    http.Get(Server->Url("/tvupdate/1.2.3.zip"), package);
    EXPECT_EQ(package.Size(), static_cast<std::int64_t>(Package.size()));
    // Two Gets with one connect: the manifest's connection was kept and reused for the package.
    EXPECT_EQ(connects, 1);
    EXPECT_TRUE(http.Connected());

    TMemoryStream missing;
    try {
        // The missing package is asked for on the same kept connection after the two good fetches.
        http.Get(Server->Url("/tvupdate/9.9.9.zip"), missing);
        FAIL() << "no exception";
    } catch (const EIdHTTPProtocolException& e) {
        EXPECT_EQ(e.ErrorCode, 404);
        EXPECT_EQ(e.Message(), "HTTP/1.1 404 Not Found");
        EXPECT_NE(e.ErrorMessage.find("404 Not Found"), std::string::npos);
    }
    // A 404 body feeds only the exception message and never reaches the caller's stream.
    EXPECT_EQ(missing.Size(), 0);
    // connects is destroyed before http, so the handler that captures it is cleared first.
    http.OnStatus = nullptr;
}

TEST_F(NginxFixture, ChunkedPackageArrivesWholeAndKeepsTheConnection)
{
    TIdHTTP http;
    SetUpLikeWizard(http);
    WorkLog log;
    log.Attach(http);
    int connects = 0;
    http.OnStatus = [&](TIdComponent*, TIdStatus status, const std::string&) { connects += status == TIdStatus::hsConnected; };
    const std::string path = Root + "/download-chunked.bin";
    {
        TFileStream file(path, fmCreate);
        // Paths under /chunked/ come back with chunked transfer encoding, as the check on
        // TransferEncoding below confirms.
        http.Get(Server->Url("/chunked/tvupdate/1.2.3.zip"), file);
        EXPECT_EQ(file.Size(), static_cast<std::int64_t>(Package.size()));
    }
    EXPECT_EQ(http.Response.TransferEncoding, "chunked");
    std::string got;
    {
        std::ifstream in(path, std::ios::binary);
        got.assign(std::istreambuf_iterator<char>(in), {});
    }
    EXPECT_TRUE(got == Package) << "downloaded file differs from the served one";
    ASSERT_FALSE(log.Events.empty());
    // A chunked body announces no length, so the begin event carries 0.
    EXPECT_EQ(log.Events.front(), "begin read 0");
    EXPECT_GT(log.Totals.back(), static_cast<std::int64_t>(Package.size()));  // the chunk framing counts too
    // The last chunk was read to its end: the next request goes over the same connection.
    TMemoryStream manifest;
    http.Get(Server->Url("/chunked/tvupdate/UPDATEQZ.txt"), manifest);
    EXPECT_EQ(manifest.AsString(), "VE|1.2.3\r\n");
    // Still one connect after the second request, so the first chunked body was read through its
    // last chunk.
    EXPECT_EQ(connects, 1);
    http.OnStatus = nullptr;
    std::filesystem::remove(path);
}
