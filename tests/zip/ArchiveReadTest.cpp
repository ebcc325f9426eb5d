// Opening archives: recognition by content, the end-record search, the central directory and
// entry names.
#include <gtest/gtest.h>

#include <functional>

#include "ZipTestSupport.h"
#include "base/Crc32.h"
#include "zip/AbUnzper.h"
#include "zip/ArchiveKind.h"

using namespace ziptest;

namespace {

// Builds made.zip with Info-ZIP's zip from one small file. EXPECT is used rather than ASSERT
// because ASSERT_* cannot be used in a function that returns a value.
std::string ZipOfOneFile(const TScratch& dir)
{
    WriteFile(dir / "hello.txt", "hello world\n");
    const std::string zip = dir / "made.zip";
    EXPECT_EQ(Shell("cd " + dir.Path() + " && zip -q made.zip hello.txt"), 0);
    return zip;
}

// Passes only when action throws an E with the given code and message. If nothing is thrown, a
// failure is recorded; an exception of any other type escapes to gtest as uncaught.
template <class E>
void ExpectAbError(const std::function<void()>& action, int code, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "nothing raised, expected " << message;
    } catch (const E& e) {
        EXPECT_EQ(e.ErrorCode, code);
        EXPECT_EQ(e.Message(), message);
    }
}

}  // namespace

TEST(ArchiveRead, RecognisesZipContentWhateverTheExtension)
{
    if (!HaveTool("zip")) GTEST_SKIP() << "needs the Linux zip tools, which a Windows program cannot run";
    TScratch dir;
    const std::string zip = ZipOfOneFile(dir);
    const struct {
        const char* name;
        bool opens;
    } cases[] = {{"package.qzzip", true}, {"package.ZIP", true},  {"package", true},
                 {"package.jar", true},   {"package.tar", false}, {"package.gz", false}};
    // The same zip bytes are tried under each name. Unknown or zip-like extensions open by
    // content, while .tar and .gz names are refused even though the bytes are a zip.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shell("cp " + zip + " " + (dir / c.name)), 0);
        TAbUnZipper UnZipper;
        if (c.opens) {
            UnZipper.SetFileName(dir / c.name);
            ASSERT_EQ(UnZipper.Count(), 1);
            EXPECT_EQ(UnZipper.Items(0).FileName, "hello.txt");
            // An opened archive is idle; CloseArchive empties the list and clears the file name.
            EXPECT_EQ(UnZipper.Status(), asIdle);
            UnZipper.CloseArchive();
            EXPECT_EQ(UnZipper.Count(), 0);
            EXPECT_EQ(UnZipper.FileName(), "");
        } else {
            ExpectAbError<EAbUnhandledType>([&] { UnZipper.SetFileName(dir / c.name); }, 28, "Unhandled Archive Type");
        }
    }
}

TEST(ArchiveRead, FileNameFailures)
{
    if (!HaveTool("zip")) GTEST_SKIP() << "needs the Linux zip tools, which a Windows program cannot run";
    TScratch dir;
    const std::string zip = ZipOfOneFile(dir);
    const std::string good = ReadFile(zip);
    WriteFile(dir / "empty.qzzip", "");
    WriteFile(dir / "text.qzzip", "this is not an archive at all\n");
    ASSERT_EQ(Shell("cd " + dir.Path() + " && gzip -c hello.txt > hello.qzzip"), 0);

    TAbUnZipper UnZipper;
    ExpectAbError<EAbFileNotFound>([&] { UnZipper.SetFileName(dir / "missing.qzzip"); }, 21, "File not found");
    // A directory path is reported like a missing file.
    ExpectAbError<EAbFileNotFound>([&] { UnZipper.SetFileName(dir.Path()); }, 21, "File not found");
    // An empty file fails as a bad stream (17), while text or gzip content under a .qzzip name is
    // unrecognised (28).
    ExpectAbError<EAbBadStream>([&] { UnZipper.SetFileName(dir / "empty.qzzip"); }, 17, "Invalid Stream");
    ExpectAbError<EAbUnhandledType>([&] { UnZipper.SetFileName(dir / "text.qzzip"); }, 28, "Unhandled Archive Type");
    ExpectAbError<EAbUnhandledType>([&] { UnZipper.SetFileName(dir / "hello.qzzip"); }, 28, "Unhandled Archive Type");

    // A download cut short anywhere before the end record is not recognised.
    for (std::size_t cut : {std::size_t{1}, std::size_t{30}, good.size() / 2, good.size() - 23, good.size() - 1}) {
        SCOPED_TRACE(cut);
        // The cuts are 1, 30, half, size − 23 and size − 1; the last leaves the end record one
        // byte short.
        WriteFile(dir / "cut.qzzip", good.substr(0, cut));
        ExpectAbError<EAbUnhandledType>([&] { UnZipper.SetFileName(dir / "cut.qzzip"); }, 28, "Unhandled Archive Type");
    }

    // A central entry with a wrong signature.
    std::string bad = BuildZip({{.Name = "a.txt", .Data = "a"}, {.Name = "b.txt", .Data = "b"}});
    // rfind finds the last central entry's signature, b.txt's. Setting its third byte to 9 breaks
    // that signature while the end record still points at the directory.
    const std::size_t second = bad.rfind(std::string("PK\x01\x02", 4));
    bad[second + 2] = 9;
    WriteFile(dir / "bad.qzzip", bad);
    ExpectAbError<EAbZipInvalid>([&] { UnZipper.SetFileName(dir / "bad.qzzip"); }, 24, "Invalid file - not a PKZip file");

    // A directory offset past the end record, or entries announced where there are none.
    std::string empty = BuildZip({});
    // With no entries and no comment, the archive is only the 22-byte end record, so size − 6 is
    // byte 16, the low byte of the directory offset.
    empty[empty.size() - 6] = 0x40;  // offset 64 in an archive of 22 bytes
    WriteFile(dir / "offset.qzzip", empty);
    ExpectAbError<EAbZipInvalid>([&] { UnZipper.SetFileName(dir / "offset.qzzip"); }, 24, "Invalid file - not a PKZip file");
    std::string phantom = BuildZip({});
    // Byte 10 of the same record is the low byte of the total entry count, so 3 entries are
    // announced and none are present.
    phantom[10] = 3;  // total entries
    WriteFile(dir / "phantom.qzzip", phantom);
    ExpectAbError<EAbZipInvalid>([&] { UnZipper.SetFileName(dir / "phantom.qzzip"); }, 24, "Invalid file - not a PKZip file");

    // The base directory must exist; no archive means nothing to extract.
    UnZipper.SetBaseDirectory(dir / "nowhere");
    // The missing base directory is caught when the archive is opened, which leaves the status
    // invalid. With no archive open, ExtractFiles then reports a blank file name.
    ExpectAbError<EAbNoSuchDirectory>([&] { UnZipper.SetFileName(zip); }, 15, "Directory does not exist");
    EXPECT_EQ(UnZipper.Status(), asInvalid);
    ExpectAbError<EAbNoArchive>([&] { UnZipper.ExtractFiles("*.*"); }, 23, "Archive does not exist - Filename is blank");
}

TEST(ArchiveRead, EndRecordSearch)
{
    if (!HaveTool("zip")) GTEST_SKIP() << "needs the Linux zip tools, which a Windows program cannot run";
    const std::string body = BuildZip({{.Name = "a.txt", .Data = "alpha"}});
    const std::string endRecordNoComment = body.substr(body.size() - 22);
    const std::string prefix = body.substr(0, body.size() - 22);
    // Writes the comment length into bytes 20 and 21, low byte first, and appends the comment
    // after the record.
    auto withComment = [&](const std::string& comment) {
        std::string rec = endRecordNoComment;
        rec[20] = static_cast<char>(comment.size() & 0xFF);
        rec[21] = static_cast<char>(comment.size() >> 8);
        return prefix + rec + comment;
    };
    // A stray signature in the comment whose own comment length (0xFFFF) cannot fit.
    std::string stray = std::string("PK\x05\x06", 4) + std::string(16, '\0') + "\xFF\xFF" + std::string(20, 'c');
    // stray is 42 bytes: a signature, 16 zero bytes and a length of 0xFFFF, then 20 bytes. That
    // record would run past the end of the file, so the search must pass over it.
    const struct {
        const char* name;
        std::string archive;
        std::int64_t expected;
    } cases[] = {
        {"no comment", body, static_cast<std::int64_t>(prefix.size())},
        {"100-byte comment", withComment(std::string(100, 'x')), static_cast<std::int64_t>(prefix.size())},
        {"stray signature in the comment", withComment(stray), static_cast<std::int64_t>(prefix.size())},
        {"comment past several windows", withComment(std::string(65000, 'y')), static_cast<std::int64_t>(prefix.size())},
        {"no record", prefix, -1},
        {"shorter than a record", "PK\x05\x06", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMemoryStream s;
        s.WriteBuffer(c.archive.data(), static_cast<std::int64_t>(c.archive.size()));
        // A hit returns the real record's offset and leaves the stream there. No record, or input
        // shorter than the 22-byte record, gives −1.
        EXPECT_EQ(FindCentralDirectoryTail(s), c.expected);
        if (c.expected >= 0) {
            EXPECT_EQ(s.Position(), c.expected);
        }
    }

    // Info-ZIP's archive comment, end to end.
    TScratch dir;
    const std::string zip = ZipOfOneFile(dir);
    // printf turns \005\006 into bytes, so the comment holds a signature. zip -z reads the comment
    // from standard input; the comment read back has no trailing newline.
    ASSERT_EQ(Shell("cd " + dir.Path() + " && printf 'Pacchetto di aggiornamento PK\\005\\006 fine\\n' | zip -q -z made.zip"), 0);
    TAbUnZipper UnZipper;
    UnZipper.SetFileName(zip);
    EXPECT_EQ(UnZipper.Count(), 1);
    EXPECT_EQ(static_cast<TAbZipArchive*>(UnZipper.Archive())->Footer.ZipfileComment,
              "Pacchetto di aggiornamento PK\x05\x06 fine");
}

// Uses BuildZip only, so no external tool is needed. An archive with no entries opens idle, and
// extracting from it raises nothing.
TEST(ArchiveRead, ZeroEntries)
{
    TScratch dir;
    WriteFile(dir / "none.qzzip", BuildZip({}));
    TAbUnZipper UnZipper;
    UnZipper.SetBaseDirectory(dir.Path());
    UnZipper.SetFileName(dir / "none.qzzip");
    EXPECT_EQ(UnZipper.Count(), 0);
    EXPECT_EQ(UnZipper.Status(), asIdle);
    UnZipper.ExtractFiles("*.*");
}

TEST(ArchiveRead, CentralDirectoryFieldsAndKinds)
{
    if (!HaveTool("zip")) GTEST_SKIP() << "needs the Linux zip tools, which a Windows program cannot run";
    TScratch dir;
    // The entries are: "dir/" with Unix directory mode bits; a backslash name and a slash-less
    // entry with only the 0x10 attribute, both with VersionMadeBy 0x0014, which HostOS reports as
    // MS-DOS; and an entry with flag bit 0, read as encrypted.
    WriteFile(dir / "f.qzzip", BuildZip({{.Name = "dir/", .Data = "", .Method = 0, .ExternalAttributes = 040755u << 16 | 0x10},
                                         {.Name = "win\\path.txt", .Data = "x", .Flags = 0, .VersionMadeBy = 0x0014, .ExternalAttributes = 0x20},
                                         {.Name = "folder-by-attribute", .Data = "", .Method = 0, .VersionMadeBy = 0x0014, .ExternalAttributes = 0x10},
                                         {.Name = "secret.bin", .Data = "s", .Flags = 1}}));
    TAbUnZipper UnZipper;
    UnZipper.SetFileName(dir / "f.qzzip");
    ASSERT_EQ(UnZipper.Count(), 4);
    auto& z = *static_cast<TAbZipArchive*>(UnZipper.Archive());
    EXPECT_TRUE(z.ZipItem(0).IsDirectory);
    EXPECT_FALSE(z.ZipItem(1).IsDirectory);
    // The backslash becomes / in the name used on disk.
    EXPECT_EQ(z.ZipItem(1).DiskFileName, "win/path.txt");
    EXPECT_EQ(z.ZipItem(1).HostOS(), kHostMsDos);
    EXPECT_TRUE(z.ZipItem(2).IsDirectory);
    EXPECT_TRUE(z.ZipItem(3).IsEncrypted);
    EXPECT_EQ(z.ZipItem(3).CRC32, Crc32("s"));
    EXPECT_FALSE(z.Spanned);
    EXPECT_FALSE(z.IsExecutable);

    // Content checks of the other kinds (used for unknown extensions).
    WriteFile(dir / "t.txt", "tar me");
    // Also needs tar and bzip2; -k keeps t.txt beside t.txt.bz2.
    ASSERT_EQ(Shell("cd " + dir.Path() + " && tar cf t.tar t.txt && bzip2 -k t.txt"), 0);
    EXPECT_EQ(AbDetermineArcType(dir / "t.tar"), atTar);
    EXPECT_EQ(AbDetermineArcType(dir / "t.txt.bz2"), atBzip2);
    EXPECT_EQ(AbDetermineArcType(dir / "f.qzzip"), atZip);
    // A self-extracting stub in front of a zip.
    WriteFile(dir / "sfx.bin", "MZ" + std::string(100, '\x90') + ReadFile(dir / "f.qzzip"));
    // 102 bytes starting with "MZ" in front of the zip make it a self-extracting zip.
    EXPECT_EQ(AbDetermineArcType(dir / "sfx.bin"), atSelfExtZip);
}

TEST(ArchiveRead, NameDecoding)
{
    const std::string cafe = "caf\xC3\xA9.txt";  // "café.txt" in UTF-8
    // The block holds version byte 1, the CRC of the raw name (low bit flipped when goodCrc is
    // false), then the UTF-8 name. With a wrong CRC the block is ignored and the raw name is
    // decoded instead.
    auto unicodePath = [](const std::string& raw, const std::string& utf8, bool goodCrc) {
        return ExtraBlock(0x7075, std::string("\x01", 1) + Le32(Crc32(raw) ^ (goodCrc ? 0 : 1)) + utf8);
    };
    const std::string nucxName = "N\xC3\xBC" "cx.txt";  // "Nücx.txt"
    // The block carries the name in two-byte little-endian units, and the expected name comes from
    // it rather than from the raw "N?cx.txt".
    const std::string nucx = ExtraBlock(0x554E, "NUCX" + Le16(8) + Le16(0) + std::string("N\0\xFC\0c\0x\0.\0t\0x\0t\0", 16));
    // Bit 11 on invalid UTF-8 turns the bad byte into the replacement character. With neither a
    // block nor bit 11, names are read as OEM 850 for a DOS host and as Windows-1252 for a Unix
    // host. The last case expects the same name as the DOS case.
    const struct {
        const char* name;
        TEntrySpec entry;
        std::string expected;
    } cases[] = {
        {"ASCII", {.Name = "plain/name.txt"}, "plain/name.txt"},
        {"UTF-8 without flag bit 11", {.Name = cafe}, cafe},
        {"UTF-8 with flag bit 11", {.Name = cafe, .Flags = 0x0800}, cafe},
        {"flag bit 11 on bad UTF-8", {.Name = "bad\xFF.txt", .Flags = 0x0800}, "bad\xEF\xBF\xBD.txt"},
        {"Unicode path block", {.Name = "caf\x82.txt", .Extra = unicodePath("caf\x82.txt", "\xC3\x9Cnicode.txt", true)}, "\xC3\x9Cnicode.txt"},
        {"Unicode path block for another name", {.Name = "caf\xE9.txt", .Extra = unicodePath("caf\xE9.txt", "other.txt", false)}, cafe},
        {"NUCX block", {.Name = "N?cx.txt", .Extra = nucx}, nucxName},
        {"DOS host: OEM 850", {.Name = "caf\x82.txt", .VersionMadeBy = 0x0014}, cafe},
        {"Unix host: Windows-1252", {.Name = "caf\xE9.txt"}, cafe},
        {"Unix host, OEM-looking bytes", {.Name = "caf\x82.txt"}, cafe},
    };
    // All cases go into one archive in order, so item i is checked against case i.
    std::vector<TEntrySpec> entries;
    for (const auto& c : cases) entries.push_back(c.entry);
    TScratch dir;
    WriteFile(dir / "names.zip", BuildZip(entries));
    TAbUnZipper UnZipper;
    UnZipper.SetFileName(dir / "names.zip");
    ASSERT_EQ(UnZipper.Count(), static_cast<int>(std::size(cases)));
    for (int i = 0; i < UnZipper.Count(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(UnZipper.Items(i).FileName, cases[i].expected);
    }
}
