// Extracting entries: archives from real zip tools, hand-made damaged entries, confinement,
// dates and permissions, passwords, events.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <unistd.h>

#include "ZipTestSupport.h"
#include "platform/FileSystem.h"
#include "base/Crc32.h"
#include "zip/AbUnzPrc.h"
#include "zip/AbUnzper.h"
#include "zip/EntryMask.h"

using namespace ziptest;

namespace {

// A small package tree: nested folders, an empty folder, a zero-length file, text, binary,
// incompressible data and a file larger than the inflater's output buffer.
void MakeTree(const std::string& root)
{
    // Only the empty folder gets no file, so mkdir -p is what makes it exist; the tree comparison
    // later expects it as a folder of its own.
    ASSERT_EQ(Shell("mkdir -p " + root + "/Tavisto/Update " + root + "/Tavisto/bin/plugins " + root + "/Tavisto/empty"), 0);
    // The CRLF ending must come back byte for byte, because ReadTree output is compared exactly
    // with no newline handling.
    WriteFile(root + "/Tavisto/Update/1.2.3.dbqz", "ALTER TABLE ditte ADD COLUMN x INT;\r\n");
    // The executable is 700000 bytes and deliberately larger than the inflater's output buffer, so
    // it is written out over several passes.
    WriteFile(root + "/Tavisto/bin/Tavisto.exe", MixedData(700000, 21));
    // The random bytes cannot be compressed, so deflating tools may store this entry or emit
    // stored blocks.
    WriteFile(root + "/Tavisto/bin/plugins/noise.dll", RandomBytes(90000, 22));
    WriteFile(root + "/Tavisto/bin/zero.cfg", "");
    WriteFile(root + "/Tavisto/README", std::string(100000, 'r'));
}

// Extracts every entry and returns the failures the item-failure event reported, in the order they
// happened. The setup callback runs before SetFileName, so handlers it installs also see the
// directory being loaded. For example, archive progress then reports the loading pass as well.
std::vector<TFailure> ExtractWith(const std::string& archive, const std::string& dir,
                                  const std::function<void(TAbUnZipper&)>& setup)
{
    std::vector<TFailure> failures;
    TAbUnZipper UnZipper;
    // Every failure must come from extraction. Each one is recorded as name, error class and code,
    // in the form the tests compare against.
    UnZipper.OnProcessItemFailure = [&](TAbBaseBrowser&, TAbArchiveItem& item, TAbProcessType type, TAbErrorClass ec,
                                        int code) {
        EXPECT_EQ(type, ptExtract);
        failures.push_back({item.FileName, ec, code});
    };
    // These are the defaults; setup may replace them, as OptionsDecideFolders does to test each
    // flag alone.
    UnZipper.ExtractOptions = eoCreateDirs | eoRestorePath;
    UnZipper.SetBaseDirectory(dir);
    setup(UnZipper);
    UnZipper.SetFileName(archive);
    // The "*.*" mask also matches names without a dot and folder entries (see MaskMatching), so it
    // selects the whole archive.
    UnZipper.ExtractFiles("*.*");
    UnZipper.CloseArchive();
    return failures;
}

#ifndef _WIN32
// Uses lstat rather than stat so that a symbolic link reports its own type. The S_ISREG checks
// rely on this to prove that a link was replaced rather than followed. Callers mask with 07777 to
// keep only the permission bits.
unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}
#endif

}  // namespace

// Each external tool packs the same tree, and the extractor must reproduce it exactly with no
// failures.
TEST(Extract, ArchivesFromRealToolsComeOutExactly)
{
    if (!HaveTool("zip")) GTEST_SKIP() << "needs the Linux zip tools, which a Windows program cannot run";
    TScratch dir;
    MakeTree(dir / "src");
    // Read once and compared against the output of every tool in the loop below.
    const auto expected = ReadTree(dir / "src");
    const struct {
        const char* name;
        const char* tool;
        std::string command;  // run in src/, writes ../pkg.qzzip
    } makers[] = {
        {"Info-ZIP stored", "zip", "zip -q -r -0 ../pkg.qzzip Tavisto"},
        {"Info-ZIP deflated", "zip", "zip -q -r -9 ../pkg.qzzip Tavisto"},
        {"Info-ZIP fast", "zip", "zip -q -r -1 ../pkg.qzzip Tavisto"},
        // Written to a pipe: sizes follow the data in descriptors, the local headers hold zeros.
        {"Info-ZIP streamed", "zip", "zip -q -r - Tavisto > ../pkg.qzzip"},
        {"7-Zip Deflate64", "7z", "7z a -bd -tzip -mm=Deflate64 ../pkg.qzzip Tavisto >/dev/null"},
        {"7-Zip deflate ultra", "7z", "7z a -bd -tzip -mx=9 ../pkg.qzzip Tavisto >/dev/null"},
        {"bsdtar", "bsdtar", "bsdtar --format zip -cf ../pkg.qzzip Tavisto"},
        {"Python stored", "python3",
         "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../pkg.qzzip','w',zipfile.ZIP_STORED) as z:\n"
         " [z.write(os.path.join(r,n)) for r,ds,fs in os.walk('Tavisto') for n in ds+fs]\""},
        {"Python deflated", "python3",
         "python3 -c \"import zipfile,os\nwith zipfile.ZipFile('../pkg.qzzip','w',zipfile.ZIP_DEFLATED) as z:\n"
         " [z.write(os.path.join(r,n)) for r,ds,fs in os.walk('Tavisto') for n in ds+fs]\""},
        {"Python streamed", "python3",
         "python3 -c \"import zipfile,os,sys\nwith zipfile.ZipFile(sys.stdout.buffer,'w',zipfile.ZIP_DEFLATED) as z:\n"
         " [z.write(os.path.join(r,n)) for r,ds,fs in os.walk('Tavisto') for n in ds+fs]\" | cat > ../pkg.qzzip"},
    };
    for (const auto& m : makers) {
        SCOPED_TRACE(m.name);
        // Only a missing zip skips the whole test. Any other missing tool counts as a failure for
        // that maker, and the remaining makers still run.
        if (!HaveTool(m.tool)) {
            ADD_FAILURE() << m.tool << " missing (scripts/install-deps installs it)";
            continue;
        }
        // Removes the previous archive and output before each maker. Otherwise zip would update
        // the old archive, and leftover files could hide an entry the extractor missed.
        ASSERT_EQ(Shell("rm -rf " + (dir / "pkg.qzzip") + " " + (dir / "out") + " && mkdir " + (dir / "out")), 0);
        // Runs inside src so that entry names start with the top folder rather than an absolute
        // path.
        ASSERT_EQ(Shell("cd " + (dir / "src") + " && " + m.command), 0);
        EXPECT_EQ(ExtractAll(dir / "pkg.qzzip", dir / "out"), std::vector<TFailure>{});
        EXPECT_EQ(ReadTree(dir / "out"), expected);
    }
}

TEST(Extract, UnsupportedMethodsAreSkippedAndReported)
{
    if (!HaveTool("python3")) GTEST_SKIP() << "needs python3's zipfile, which a Windows program cannot run";
    TScratch dir;
    // Four entries use stored, bzip2, LZMA and deflate in that order; only the first and last are
    // methods the extractor supports.
    ASSERT_EQ(Shell("cd " + dir.Path() +
                    " && python3 -c \"import zipfile\n"
                    "z = zipfile.ZipFile('m.qzzip', 'w')\n"
                    "z.writestr('a.txt', 'stored' * 100, zipfile.ZIP_STORED)\n"
                    "z.writestr('b.txt', 'bzip2' * 100, zipfile.ZIP_BZIP2)\n"
                    "z.writestr('c.txt', 'lzma' * 100, zipfile.ZIP_LZMA)\n"
                    "z.writestr('d.txt', 'deflated' * 100, zipfile.ZIP_DEFLATED)\n"
                    "z.close()\""),
              0);
    const auto failures = ExtractAll(dir / "m.qzzip", dir.Path());
    // Failures arrive in archive order. Code 2 is the same code the hand-made method-10 entry gets
    // in HandMadeEntries.
    EXPECT_EQ(failures, (std::vector<TFailure>{{"b.txt", ecArchive, 2}, {"c.txt", ecArchive, 2}}));
    // Sizes follow from the repeated strings: 6 bytes times 100 gives 600, and 8 bytes times 100
    // gives 800.
    EXPECT_EQ(ReadFile(dir / "a.txt").size(), 600u);
    EXPECT_EQ(ReadFile(dir / "d.txt").size(), 800u);
    // A refused entry leaves no file behind.
    EXPECT_FALSE(Exists(dir / "b.txt"));
    EXPECT_FALSE(Exists(dir / "c.txt"));
}

TEST(Extract, HandMadeEntries)
{
    TScratch dir;
    std::string garbage = "\xFF\xFF\xFF\xFF\xFF\xFF";  // block type 3
    // Each entry bends one header field. The directory attributes carry the Unix mode in the high
    // 16 bits and the DOS folder bit 0x10 in the low byte. Entry short.bin stores 4 bytes but
    // declares 10.
    WriteFile(dir / "h.qzzip",
              BuildZip({
                  {.Name = "emptydir/", .Data = "", .Method = 0, .ExternalAttributes = (040755u << 16) | 0x10},
                  {.Name = "a/b/deep.txt", .Data = "deep"},
                  {.Name = "zero.bin", .Data = "", .Method = 0, .OverrideCrc = true, .Crc = 0x12345678},
                  {.Name = "altered.txt", .Data = "original text", .OverrideCrc = true, .Crc = 0xDEADBEEF},
                  {.Name = "method10.bin", .Data = "xx", .Method = 10},
                  {.Name = "newer.bin", .Data = "v", .VersionNeeded = 64},
                  {.Name = "broken.bin", .Data = "whatever", .RawPayload = garbage},
                  {.Name = "short.bin", .Data = "1234", .Method = 0, .OverrideSize = true, .UncompressedSize = 10},
                  {.Name = "noext", .Data = "no extension"},
              }));
    // The base directory is passed with an empty last component and must still work.
    const auto failures = ExtractAll(dir / "h.qzzip", dir / "");
    // zero.bin is absent although its CRC is wrong, so an empty entry's CRC mismatch is not
    // reported. altered.txt fails with 19 yet keeps its file.
    EXPECT_EQ(failures, (std::vector<TFailure>{{"altered.txt", ecArchive, 19},
                                               {"method10.bin", ecArchive, 2},
                                               {"newer.bin", ecArchive, 1},
                                               {"broken.bin", ecArchive, 16},
                                               {"short.bin", ecArchive, 42}}));
    EXPECT_TRUE(IsFolderPath(dir / "emptydir"));
    EXPECT_EQ(ReadFile(dir / "a/b/deep.txt"), "deep");
    EXPECT_EQ(ReadFile(dir / "zero.bin"), "");
    EXPECT_EQ(ReadFile(dir / "altered.txt"), "original text");  // kept despite the CRC
    EXPECT_EQ(ReadFile(dir / "noext"), "no extension");
    // Entries rejected for method, version, broken data or size leave no file.
    for (const char* gone : {"method10.bin", "newer.bin", "broken.bin", "short.bin"}) EXPECT_FALSE(Exists(dir / gone)) << gone;
}

TEST(Extract, BadLocalHeaderSkipsOnlyThatEntry)
{
    TScratch dir;
    std::string zip = BuildZip({{.Name = "one.txt", .Data = "1"}, {.Name = "two.txt", .Data = "2"}});
    // Byte 2 sits inside the first local header's signature. The central directory still lists the
    // entry, so only that entry fails, with code 24, and two.txt still extracts.
    zip[2] = 'X';  // first local header signature
    WriteFile(dir / "l.qzzip", zip);
    EXPECT_EQ(ExtractAll(dir / "l.qzzip", dir.Path()), (std::vector<TFailure>{{"one.txt", ecArchive, 24}}));
    EXPECT_EQ(ReadFile(dir / "two.txt"), "2");
}

TEST(Extract, NamesLeavingTheBaseDirectoryAreRefused)
{
    TScratch dir;
    ASSERT_EQ(Shell("mkdir " + (dir / "base")), 0);
    // Every name here is refused with code 40. The list covers parent-folder steps, absolute Unix
    // and drive paths, a drive-relative name, backslash separators, Windows device names (bare,
    // with an extension, or in a subfolder), and names ending in a dot or a space.
    const char* const names[] = {"../evil1.txt",  "a/../../evil2.txt", "/tmp/evil3.txt", "C:/evil4.txt", "C:evil5.txt",
                                 "\\evil6.txt", "a\\..\\..\\evil7.txt", "..",            "x:y.txt",      "..\\evil8.txt",
                                 // What Windows takes for a device or strips to another name.
                                 "NUL", "con.txt", "Report/aux", "lpt1.log", "COM9", "CONOUT$", "nul .txt",
                                 "ZUDedu.exe.", "ZUDedu.exe ", "folder./x.txt"};
    std::vector<TEntrySpec> entries;
    std::vector<TFailure> expected;
    // Failures are expected in exactly the order the entries are added.
    for (const char* n : names) {
        entries.push_back({.Name = n, .Data = "evil"});
        expected.push_back({n, ecArchive, 40});
    }
    entries.push_back({.Name = "ok/inside.txt", .Data = "fine"});
    // Near those names, but ordinary files.
    entries.push_back({.Name = "ok/console.txt", .Data = "c"});
    // COM9 is refused but com10 is not, and console.txt is not taken for con. Matching is on whole
    // device names.
    entries.push_back({.Name = "ok/com10", .Data = "c"});
    entries.push_back({.Name = "ok/.hidden", .Data = "h"});
    // Also refused with 40, although the path resolves inside base. Dot segments are refused
    // wherever they appear, not only when they escape.
    entries.push_back({.Name = "ok/./dot/../dot.txt", .Data = "dots"});
    expected.push_back({"ok/./dot/../dot.txt", ecArchive, 40});
    WriteFile(dir / "t.qzzip", BuildZip(entries));
    EXPECT_EQ(ExtractAll(dir / "t.qzzip", dir / "base"), expected);
    // The whole scratch folder is read, not just base. Any file written beside base, for example
    // by "../evil1.txt", would therefore appear in the map.
    const auto tree = ReadTree(dir.Path());
    EXPECT_EQ(tree, (std::map<std::string, std::string>{
                        {"base", "<dir>"}, {"base/ok", "<dir>"}, {"base/ok/inside.txt", "fine"}, {"base/ok/console.txt", "c"},
                        {"base/ok/com10", "c"}, {"base/ok/.hidden", "h"}, {"t.qzzip", ReadFile(dir / "t.qzzip")}}));
    // The absolute-path entry must not have reached the real /tmp.
    EXPECT_FALSE(Exists("/tmp/evil3.txt"));
}

#ifndef _WIN32  // Linux only: Unix modes, links and the Linux driver
TEST(Extract, ModesDatesAndLinks)
{
    TScratch dir;
    // DOS time packs hour<<11, minute<<5 and seconds/2: 13<<11=26624, 45<<5=1440, 30/2=15, giving
    // 28079. The date packs (year-1980)<<9, month<<5 and day: 44<<9=22528 plus 64 plus 29 gives
    // 22621, a leap day.
    const std::uint16_t dosTime = (13 << 11) | (45 << 5) | (30 / 2);  // 13:45:30
    const std::uint16_t dosDate = ((2024 - 1980) << 9) | (2 << 5) | 29;  // 2024-02-29
    // The high bits of the external attributes hold the Unix type and mode. VersionMadeBy 0x0014
    // has a host byte of 0 (MS-DOS), so 0x21 and 0x20 are read as DOS attributes, with 0x01
    // meaning read-only.
    WriteFile(dir / "m.qzzip",
              BuildZip({
                  {.Name = "rw.txt", .Data = "rw", .ExternalAttributes = 0100644u << 16, .DosTime = dosTime, .DosDate = dosDate},
                  {.Name = "ro.txt", .Data = "ro", .ExternalAttributes = 0100444u << 16},
                  {.Name = "run.sh", .Data = "#!/bin/sh\n", .ExternalAttributes = 0104755u << 16},
                  {.Name = "dos-ro.txt", .Data = "d", .VersionMadeBy = 0x0014, .ExternalAttributes = 0x21},
                  {.Name = "dos-rw.txt", .Data = "d", .VersionMadeBy = 0x0014, .ExternalAttributes = 0x20},
                  {.Name = "link", .Data = "/etc/passwd", .Method = 0, .ExternalAttributes = 0120777u << 16},
                  {.Name = "locked/", .Data = "", .Method = 0, .ExternalAttributes = (040555u << 16) | 0x10},
                  {.Name = "locked/inner.txt", .Data = "inner"},
                  {.Name = "bad-date.txt", .Data = "b", .DosTime = 0, .DosDate = 0},
                  // Modes that would lock the owner out of what was just extracted.
                  {.Name = "noread.txt", .Data = "n", .ExternalAttributes = 0100200u << 16},
                  {.Name = "zero-mode.txt", .Data = "z", .ExternalAttributes = 0100000u << 16},
                  {.Name = "sealed/", .Data = "", .Method = 0, .ExternalAttributes = (040000u << 16) | 0x10},
                  {.Name = "sealed/in.txt", .Data = "in"},
              }));
    // The bad date on bad-date.txt does not fail its entry.
    EXPECT_EQ(ExtractAll(dir / "m.qzzip", dir.Path()), std::vector<TFailure>{});
    EXPECT_EQ(ModeOf(dir / "rw.txt") & 07777, 0644u);
    EXPECT_EQ(ModeOf(dir / "ro.txt") & 07777, 0444u);
    // 0104755 includes the set-user-ID bit 04000; only 0755 survives.
    EXPECT_EQ(ModeOf(dir / "run.sh") & 07777, 0755u) << "set-id bits are never restored";
    // The DOS read-only bit removes write permission for owner, group and others.
    EXPECT_EQ(ModeOf(dir / "dos-ro.txt") & 0222, 0u);
    EXPECT_NE(ModeOf(dir / "dos-rw.txt") & 0200, 0u);
    // The link target text becomes file content, and no execute bits are added.
    EXPECT_TRUE(S_ISREG(ModeOf(dir / "link"))) << "a link entry is written as a plain file";
    EXPECT_EQ(ReadFile(dir / "link"), "/etc/passwd");
    EXPECT_EQ(ModeOf(dir / "link") & 0111, 0u);
    // inner.txt is listed after its read-only folder, yet it was written, and the folder still
    // ends up at 0555.
    EXPECT_EQ(ReadFile(dir / "locked/inner.txt"), "inner");
    EXPECT_EQ(ModeOf(dir / "locked") & 07777, 0555u);
    // Modes are widened so the owner can still use the result: write-only 0200 becomes 0600, zero
    // becomes 0400, and a zero-mode folder becomes 0500.
    EXPECT_EQ(ModeOf(dir / "noread.txt") & 07777, 0600u);
    EXPECT_EQ(ModeOf(dir / "zero-mode.txt") & 07777, 0400u);
    EXPECT_EQ(ModeOf(dir / "sealed") & 07777, 0500u);

    // Built as local time: tm_year 124 is 2024-1900, tm_mon 1 is February (0-based), and tm_isdst
    // -1 lets mktime choose daylight saving, matching how the DOS stamp was applied.
    struct tm tm {};
    tm.tm_year = 124;
    tm.tm_mon = 1;
    tm.tm_mday = 29;
    tm.tm_hour = 13;
    tm.tm_min = 45;
    tm.tm_sec = 30;
    tm.tm_isdst = -1;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "rw.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, std::mktime(&tm));
    std::time_t t;
    // A date of 0 has month 0 and day 0, so the conversion returns false. The entry with that date
    // still extracted without failure above.
    EXPECT_FALSE(AbDosDateTimeToUnix(0, 0, t));
    // 2023 is not a leap year, but 30 February is rejected in any year.
    EXPECT_FALSE(AbDosDateTimeToUnix(((2023 - 1980) << 9) | (2 << 5) | 30, 0, t)) << "30 February";
}
#endif

#ifndef _WIN32  // Linux only: Unix modes, links and the Linux driver
TEST(Extract, OverwriteAndTargetFailures)
{
    TScratch dir;
    WriteFile(dir / "keep.txt", "old");
    WriteFile(dir / "over.txt", "old");
    ASSERT_EQ(Shell("mkdir " + (dir / "blocker") + " " + (dir / "elsewhere")), 0);
    WriteFile(dir / "elsewhere/precious.txt", "precious");
    // linked.txt is a symbolic link and hardlinked.txt shares its inode with elsewhere/shared.txt.
    // Extraction must replace these names, not write through them.
    ASSERT_EQ(::symlink((dir / "elsewhere/precious.txt").c_str(), (dir / "linked.txt").c_str()), 0);
    WriteFile(dir / "elsewhere/shared.txt", "shared");
    ASSERT_EQ(::link((dir / "elsewhere/shared.txt").c_str(), (dir / "hardlinked.txt").c_str()), 0);
    // blocker already exists as a folder. flat is extracted as a file, which leaves no folder for
    // flat/inside.txt.
    WriteFile(dir / "o.qzzip", BuildZip({{.Name = "over.txt", .Data = "new"},
                                         {.Name = "keep.txt", .Data = "new"},
                                         {.Name = "blocker", .Data = "file where a folder is"},
                                         {.Name = "flat", .Data = "a file"},
                                         {.Name = "flat/inside.txt", .Data = "needs flat to be a folder"},
                                         {.Name = "linked.txt", .Data = "replaces the link, not its target"},
                                         {.Name = "hardlinked.txt", .Data = "a file of its own"}}));
    std::vector<std::string> asked;
    const auto failures = ExtractWith(dir / "o.qzzip", dir.Path(), [&](TAbUnZipper& u) {
        // The handler receives the full target path, and answers no only for keep.txt.
        u.OnConfirmOverwrite = [&](std::string& name, bool& confirm) {
            asked.push_back(name);
            confirm = name.ends_with("keep.txt") ? false : true;
        };
    });
    // blocker is asked about and then fails to be created, with code 0. flat/inside.txt reports
    // the system errno, ENOTDIR, as its code.
    EXPECT_EQ(failures, (std::vector<TFailure>{{"blocker", ecFileCreateError, 0}, {"flat/inside.txt", ecInOutError, ENOTDIR}}));
    EXPECT_EQ(ReadFile(dir / "over.txt"), "new");
    EXPECT_EQ(ReadFile(dir / "keep.txt"), "old");
    // Only names that already existed are asked about, in archive order; neither flat nor
    // flat/inside.txt appears.
    EXPECT_EQ(asked, (std::vector<std::string>{dir / "over.txt", dir / "keep.txt", dir / "blocker", dir / "linked.txt",
                                               dir / "hardlinked.txt"}));
    // After the link name is replaced, lstat sees a regular file at that name.
    EXPECT_TRUE(S_ISREG(ModeOf(dir / "linked.txt")));
    EXPECT_EQ(ReadFile(dir / "linked.txt"), "replaces the link, not its target");
    EXPECT_EQ(ReadFile(dir / "elsewhere/precious.txt"), "precious");
    EXPECT_EQ(ReadFile(dir / "hardlinked.txt"), "a file of its own");
    // The other hard-link name keeps its old bytes, so hardlinked.txt was replaced by a new file
    // rather than rewritten in place.
    EXPECT_EQ(ReadFile(dir / "elsewhere/shared.txt"), "shared");

    // Without an answer, existing files are overwritten.
    WriteFile(dir / "keep.txt", "old");
    // The result is ignored: blocker and flat/inside.txt fail again, and only the overwrite
    // default is checked here.
    ExtractAll(dir / "o.qzzip", dir.Path());
    EXPECT_EQ(ReadFile(dir / "keep.txt"), "new");
}
#endif

TEST(Extract, OptionsDecideFolders)
{
    TScratch dir;
    WriteFile(dir / "f.qzzip", BuildZip({{.Name = "d/", .Data = "", .Method = 0, .ExternalAttributes = (040755u << 16) | 0x10},
                                         {.Name = "d/e/file.txt", .Data = "f"}}));
    // Both targets are made beforehand, because one run has eoCreateDirs off and must not depend
    // on creating its base.
    ASSERT_EQ(Shell("mkdir " + (dir / "flat") + " " + (dir / "nocreate")), 0);
    // Without eoRestorePath only the file name counts and folder entries are skipped.
    EXPECT_EQ(ExtractWith(dir / "f.qzzip", dir / "flat", [](TAbUnZipper& u) { u.ExtractOptions = eoCreateDirs; }),
              std::vector<TFailure>{});
    // The d/ folder entry is skipped without a failure, and d/e/file.txt lands as plain file.txt.
    EXPECT_EQ(ReadTree(dir / "flat"), (std::map<std::string, std::string>{{"file.txt", "f"}}));
    // Without eoCreateDirs a missing folder fails the entry.
    EXPECT_EQ(ExtractWith(dir / "f.qzzip", dir / "nocreate", [](TAbUnZipper& u) { u.ExtractOptions = eoRestorePath; }),
              (std::vector<TFailure>{{"d/e/file.txt", ecArchive, 15}}));
    EXPECT_EQ(ReadTree(dir / "nocreate"), (std::map<std::string, std::string>{}));
}

TEST(Extract, Passwords)
{
    if (!HaveTool("zip")) GTEST_SKIP() << "needs the Linux zip tools, which a Windows program cannot run";
    TScratch dir;
    WriteFile(dir / "secret.txt", MixedData(5000, 3));
    // secret.txt is encrypted with the password and plain.txt is added unencrypted by a second zip
    // call. The sources are then deleted so only extracted copies can appear.
    ASSERT_EQ(Shell("cd " + dir.Path() + " && zip -q -P segreto enc.qzzip secret.txt && printf 'plain' > plain.txt && zip -q enc.qzzip plain.txt && rm secret.txt plain.txt"), 0);
    ASSERT_EQ(Shell("mkdir " + (dir / "out")), 0);
    // The expected content is regenerated from the same length and seed, because the source file
    // no longer exists.
    const std::string expected = MixedData(5000, 3);
    const std::string out = dir / "out";

    // No password: the entry is skipped, the rest goes on.
    EXPECT_EQ(ExtractAll(dir / "enc.qzzip", out), (std::vector<TFailure>{{"secret.txt", ecArchive, 4}}));
    EXPECT_FALSE(Exists(out + "/secret.txt"));
    EXPECT_EQ(ReadFile(out + "/plain.txt"), "plain");

    // The component's password.
    EXPECT_EQ(ExtractWith(dir / "enc.qzzip", out, [](TAbUnZipper& u) { u.Password = "segreto"; }), std::vector<TFailure>{});
    EXPECT_EQ(ReadFile(out + "/secret.txt"), expected);

    // Asked through the event, after two wrong answers.
    int asked = 0;
    // Removed so that the check below proves this run wrote the file.
    std::remove((out + "/secret.txt").c_str());
    EXPECT_EQ(ExtractWith(dir / "enc.qzzip", out,
                          [&](TAbUnZipper& u) {
                              // The first two calls answer wrong and the third answers right, so
                              // the event runs exactly three times.
                              u.OnNeedPassword = [&](TAbBaseBrowser&, std::string& pw) { pw = ++asked < 3 ? "wrong" : "segreto"; };
                          }),
              std::vector<TFailure>{});
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(ReadFile(out + "/secret.txt"), expected);

    // Always wrong: given up after PasswordRetries more tries.
    asked = 0;
    // The component's password fails first; the event then runs three times with wrong answers
    // before the entry fails with code 4.
    EXPECT_EQ(ExtractWith(dir / "enc.qzzip", out,
                          [&](TAbUnZipper& u) {
                              u.Password = "wrong";
                              u.OnNeedPassword = [&](TAbBaseBrowser&, std::string& pw) {
                                  ++asked;
                                  pw = "still wrong";
                              };
                          }),
              (std::vector<TFailure>{{"secret.txt", ecArchive, 4}}));
    EXPECT_EQ(asked, 3);

    // A handler may abort.
    EXPECT_EQ(ExtractWith(dir / "enc.qzzip", out,
                          [&](TAbUnZipper& u) { u.OnNeedPassword = [](TAbBaseBrowser&, std::string&) { throw EAbUserAbort(); }; }),
              (std::vector<TFailure>{{"secret.txt", ecArchive, 9}}));
}

TEST(Extract, EventsAndAborts)
{
    TScratch dir;
    // one.txt is 3000000 bytes so that item progress fires several times before 100.
    WriteFile(dir / "e.qzzip", BuildZip({{.Name = "one.txt", .Data = MixedData(3000000, 1)},
                                         {.Name = "two.txt", .Data = "2"},
                                         {.Name = "three.txt", .Data = "3"}}));
    // Archive progress ends at 100; item progress climbs in whole percent; "no" skips an entry.
    std::vector<int> archiveProgress, itemProgress;
    auto failures = ExtractWith(dir / "e.qzzip", dir.Path(), [&](TAbUnZipper& u) {
        // With three entries, progress is 1/3, 2/3 and 3/3 truncated to 33, 66 and 100, then 100
        // at the end. The skipped two.txt still counts, and the pattern repeats for loading and
        // for extracting.
        u.OnArchiveProgress = [&](TAbBaseBrowser&, int p, bool&) { archiveProgress.push_back(p); };
        u.OnArchiveItemProgress = [&](TAbBaseBrowser&, TAbArchiveItem& item, int p, bool&) {
            if (item.FileName == "one.txt") itemProgress.push_back(p);
        };
        // Answering no skips two.txt silently; failures stays empty.
        u.OnConfirmProcessItem = [](TAbBaseBrowser&, TAbArchiveItem& item, TAbProcessType, bool& confirm) {
            confirm = item.FileName != "two.txt";
        };
    });
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(Exists(dir / "two.txt"));
    EXPECT_EQ(ReadFile(dir / "three.txt"), "3");
    // Loading the directory, then extracting: per entry, then 100 at the end of each.
    EXPECT_EQ(archiveProgress, (std::vector<int>{33, 66, 100, 100, 33, 66, 100, 100}));
    // Item progress for one.txt must have at least two values, never decrease, and end at 100.
    ASSERT_GE(itemProgress.size(), 2u);
    EXPECT_TRUE(std::is_sorted(itemProgress.begin(), itemProgress.end()));
    EXPECT_EQ(itemProgress.back(), 100);

    // Aborting from archive progress stops the run with EAbUserAbort.
    TAbUnZipper UnZipper;
    UnZipper.SetBaseDirectory(dir.Path());
    UnZipper.SetFileName(dir / "e.qzzip");
    // Set after SetFileName, so loading is not aborted; the EAbUserAbort escapes from
    // ExtractFiles.
    UnZipper.OnArchiveProgress = [](TAbBaseBrowser&, int, bool& abort) { abort = true; };
    EXPECT_THROW(UnZipper.ExtractFiles("*.*"), EAbUserAbort);
    // Cleared so that the next run reaches the entries.
    UnZipper.OnArchiveProgress = nullptr;

    // Aborting inside an entry deletes its file, reports code 9 and invalidates the archive.
    std::remove((dir / "one.txt").c_str());
    std::vector<TFailure> seen;
    UnZipper.OnProcessItemFailure = [&](TAbBaseBrowser&, TAbArchiveItem& item, TAbProcessType, TAbErrorClass ec, int code) {
        seen.push_back({item.FileName, ec, code});
    };
    // one.txt is first and reaches 50 first. Unlike an abort from the password event, this stops
    // the whole run: the partial file is deleted, code 9 is reported, ExtractFiles throws
    // EAbNoArchive and the status becomes asInvalid.
    UnZipper.OnArchiveItemProgress = [](TAbBaseBrowser&, TAbArchiveItem&, int p, bool& abort) { abort = p >= 50; };
    EXPECT_THROW(UnZipper.ExtractFiles("*.*"), EAbNoArchive);
    EXPECT_EQ(seen, (std::vector<TFailure>{{"one.txt", ecArchive, 9}}));
    EXPECT_FALSE(Exists(dir / "one.txt"));
    EXPECT_EQ(UnZipper.Status(), asInvalid);
}

// A mask is a ';' list with surrounding spaces trimmed, and matching ignores case. "*" crosses
// "/". A folder part must match the whole folder, backslashes count as slashes, and a drive prefix
// is ignored. An empty list, or a lone ';', matches nothing.
TEST(Extract, MaskMatching)
{
    const struct {
        const char* mask;
        const char* name;
        bool isDirectory;
        bool matches;
    } cases[] = {
        {"*.*", "noext", false, true},
        {"*.*", "dir/sub/", true, true},
        {"*", "a/b/c.txt", false, true},
        {"*.TXT", "docs/readme.txt", false, true},
        {"*.txt", "readme.txt.bak", false, false},
        {"docs/*.txt", "docs/a.txt", false, true},
        {"docs\\*.txt", "docs/a.txt", false, true},
        {"C:\\docs\\*.txt", "docs/a.txt", false, true},
        {"docs/*.txt", "other/a.txt", false, false},
        {"docs/*.txt", "a.txt", false, false},
        {"?.txt", "a.txt", false, true},
        {"?.txt", "ab.txt", false, false},
        {"a*b*c", "aXXbYYc", false, true},
        {"a*b*c", "aXXbYY", false, false},
        {" *.sql ; *.txt ", "x.txt", false, true},
        {"", "x.txt", false, false},
        {";", "x.txt", false, false},
        // Names are UTF-8: "?" stands for one character, not one byte, and case folding covers
        // the accented letters of Western names.
        {"caf?.txt", "caf\xC3\xA9.txt", false, true},
        {"CAF\xC3\x89.TXT", "caf\xC3\xA9.txt", false, true},
        {"*\xC5\xA0*", "ma\xC5\xA1ina", false, true},
        {"?.txt", "\xE2\x82\xAC.txt", false, true},
        {"caf??.txt", "caf\xC3\xA9.txt", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " vs " + c.name);
        EXPECT_EQ(AbMaskListMatch(c.mask, c.name, c.isDirectory), c.matches);
    }
}

#ifndef _WIN32  // Linux only: Unix modes, links and the Linux driver
TEST(Extract, Driver)
{
    // The driver sits next to the test programs' folder: <build>/tools/tavisto-unzip.
    char self[4096] = {};
    // readlink does not add a terminator; the zeroed buffer and the size minus one leave room for
    // one.
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
    std::string tool = self;
    // Each rfind strips one component: "<build>/tests/prog" becomes "<build>/tests" and then
    // "<build>", to which the tool path is appended.
    tool = tool.substr(0, tool.rfind('/'));
    tool = tool.substr(0, tool.rfind('/')) + "/tools/tavisto-unzip";
    if (!Exists(tool)) GTEST_SKIP() << "tavisto-unzip not built";
    TScratch dir;
    // The tab in the name shows that output escapes it as backslash-t. The wrong CRC and the
    // escaping name give codes 19 and 40.
    WriteFile(dir / "d.qzzip", BuildZip({{.Name = "good.txt", .Data = "g"},
                                         {.Name = "bad\tname.txt", .Data = "b", .OverrideCrc = true, .Crc = 1},
                                         {.Name = "../escape.txt", .Data = "e"}}));
    WriteFile(dir / "notzip.qzzip", "plain text");
    // Exit status 0 even though two entries failed. Each failure is one tab-separated line:
    // "failed", name, error class, code.
    ASSERT_EQ(Shell(tool + " " + (dir / "d.qzzip") + " " + dir.Path() + " > " + (dir / "out1")), 0);
    EXPECT_EQ(ReadFile(dir / "out1"), "failed\tbad\\tname.txt\tecArchive\t19\nfailed\t../escape.txt\tecArchive\t40\n");
    // A file that is not an archive gives exit status 1 and a single error line with exception
    // name, code and message; a missing file does the same.
    EXPECT_EQ(Shell(tool + " " + (dir / "notzip.qzzip") + " " + dir.Path() + " > " + (dir / "out2")), 1);
    EXPECT_EQ(ReadFile(dir / "out2"), "error\tEAbUnhandledType\t28\tUnhandled Archive Type\n");
    EXPECT_EQ(Shell(tool + " " + (dir / "missing.qzzip") + " " + dir.Path() + " > " + (dir / "out3")), 1);
    EXPECT_EQ(ReadFile(dir / "out3"), "error\tEAbFileNotFound\t21\tFile not found\n");
    // A wrong argument count gives exit status 2, distinct from archive errors.
    EXPECT_EQ(Shell(tool + " only-one-argument 2>/dev/null"), 2);
}
#endif
