// The package's fingerprint check and the room its content needs, on files made by real tools.
#include "app/PackageCheck.h"
#include "app/RunSteps.h"
#include "app/UpdateSteps.h"

#include <gtest/gtest.h>

#include "support/Isolation.h"
#include "support/ScratchFolder.h"
#include "zip/AbUnzper.h"

namespace {

// Compares Sha256OfFile with the sha256sum tool on the same file, and checks that a file that
// cannot be opened throws instead of giving a hash.
TEST(PackageCheck, FingerprintOfAFileMatchesSha256sum) {
    TScratchFolder dir;
    std::string content;
    // 300000 bytes of a varied pattern, so the hash runs over thousands of 64-byte SHA-256 blocks
    // rather than one short read.
    for (int i = 0; i < 300000; ++i) content.push_back(static_cast<char>(i * 31 + i / 7));
    WriteFile(dir / "pkg.qzzip", content);
    std::string out;
    // sha256sum prints the 64 hex digits before the file name, so only the first 64 characters are
    // compared.
    ASSERT_EQ(RunShell("sha256sum '" + (dir / "pkg.qzzip") + "'", &out), 0);
    EXPECT_EQ(Sha256OfFile(dir / "pkg.qzzip"), out.substr(0, 64));
    EXPECT_THROW(Sha256OfFile(dir / "missing"), std::exception);
}

// A matching hash gives Verified and keeps the file; a mismatch or a malformed manifest line
// throws EPackageCheck and removes it.
TEST(PackageCheck, VerifyKeepsOnlyTheNamedPackage) {
    TScratchFolder dir;
    const std::string file = dir / "1711.qzzip";
    const std::string abc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";  // SHA-256 of "abc"

    WriteFile(file, "abc");
    const TPackageCheck ok = VerifyPackage(file, abc, false);
    EXPECT_TRUE(ok.Verified);
    EXPECT_EQ(ok.LogLine(), "Pacchetto verificato (SHA256 " + abc + ")");
    EXPECT_TRUE(PathExists(file));

    // An empty expected hash with the malformed flag clear is not an error: VerifyPackage returns
    // an unverified result instead of throwing.
    const TPackageCheck none = VerifyPackage(file, "", false);
    EXPECT_FALSE(none.Verified);
    EXPECT_EQ(none.LogLine(), "Pacchetto non verificato: il manifesto non riporta l'impronta SHA256");

    struct Case {
        const char* name;
        std::string content, expected;
        bool malformed;
        const char* message;
    };
    // In the last case the malformed flag makes the empty hash an error, where with the flag clear
    // it only gives an unverified result.
    const std::vector<Case> cases = {
        {"cut short", "ab", abc, false, txt::PackageMismatch},
        {"an error page", "<html>502 Bad Gateway</html>", abc, false, txt::PackageMismatch},
        {"manifest's line malformed", "abc", "", true, txt::ManifestShaMalformed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rewritten each time, since the failing case before removed the file.
        WriteFile(file, c.content);
        try {
            VerifyPackage(file, c.expected, c.malformed);
            ADD_FAILURE() << "no exception";
        } catch (const EPackageCheck& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_FALSE(PathExists(file));  // never left where it could be unpacked from
    }
}

// UnpackedBytes sums the entries' uncompressed sizes, 5000 + 1234 = 6234; folder entries add
// nothing.
TEST(PackageCheck, UnpackedBytesComeFromTheArchiveDirectory) {
    TScratchFolder dir;
    MakeFolder(dir / "1711");
    MakeFolder(dir / "1711/Update");
    WriteFile(dir / "1711/a.txt", std::string(5000, 'a'));
    WriteFile(dir / "1711/Update/1711.dbqz", std::string(1234, 'b'));
    ASSERT_EQ(RunShell("cd '" + dir.Path() + "' && zip -q -r 1711.zip 1711"), 0);
    TAbUnZipper unzipper;
    unzipper.SetBaseDirectory(dir.Path());
    unzipper.SetFileName(dir / "1711.zip");
    EXPECT_EQ(UnpackedBytes(unzipper), 6234u);
    unzipper.CloseArchive();

    // Empty when there is room for the bytes asked; 2^62 bytes is more than any disk holds, so a
    // message comes back.
    EXPECT_EQ(RoomShortage(dir.Path(), 1), "");
    const std::string shortage = RoomShortage(dir.Path(), std::uint64_t(1) << 62);
    // rfind at position 0 matches only at the start, so just the message's prefix is checked.
    EXPECT_EQ(shortage.rfind("spazio su disco insufficiente in " + dir.Path() + ": servono ", 0), 0u) << shortage;
}

// The extractor reports an entry it cannot write and goes on; the unpacking then fails with the
// first such entry and its reason, and the package's folder is not handed on as the update.
// Here stored entries whose bytes were damaged after zip wrote them: their CRC-32 fails.
TEST(PackageCheck, ADamagedEntryStopsTheUnpacking) {
    struct Case {
        const char* name;
        int damaged;
        std::string message;
    } cases[] = {
        {"one entry", 1, "pacchetto danneggiato: impossibile estrarre 1711/b.txt (Failed CRC Check)"},
        {"two entries", 2, "pacchetto danneggiato: impossibile estrarre 1711/b.txt (Failed CRC Check) e un altro file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScratchFolder dir;
        MakeFolder(dir / "1711");
        WriteFile(dir / "1711/a.txt", "first file, intact");
        WriteFile(dir / "1711/b.txt", "second file, DAMAGED here");
        WriteFile(dir / "1711/c.txt", "third file, DAMAGED too");
        // -0 stores the entries uncompressed, so each file's text lies as is in the archive's
        // bytes and can be altered in place.
        ASSERT_EQ(RunShell("cd '" + dir.Path() + "' && zip -q -0 -X -r 1711.zip 1711/a.txt 1711/b.txt 1711/c.txt"), 0);
        std::string bytes = ReadFile(dir / "1711.zip");
        std::size_t at = 0;
        // Each search starts where the last hit, and a.txt holds no DAMAGED, so one pass alters
        // b.txt and two alter b.txt and c.txt; lowering one letter keeps the size but breaks the
        // stored CRC-32.
        for (int i = 0; i < c.damaged; ++i) {
            at = bytes.find("DAMAGED", at);
            ASSERT_NE(at, std::string::npos);
            bytes[at] = 'd';
        }
        WriteFile(dir / "1711.zip", bytes);
        MakeFolder(dir / "tmp");
        TAbUnZipper unzipper;
        SetExtractor(unzipper);
        try {
            // With an empty hash and the malformed flag clear, verification does not throw, so
            // only the damaged entries can stop the unpacking.
            VerifyAndUnpack(unzipper, dir / "1711.zip", dir / "tmp/", "1711", "Tavisto", "", false, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const EPackageCheck& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        unzipper.CloseArchive();
        // The intact entry was still written, so extraction went past the failures, yet nothing
        // reached the update's folder.
        EXPECT_FALSE(PathExists(dir / "tmp/Tavisto"));
        EXPECT_EQ(ReadFile(dir / "tmp/1711/a.txt"), "first file, intact");
        // The handler the caller had is back.
        EXPECT_FALSE(unzipper.OnProcessItemFailure);
    }
}

}  // namespace
