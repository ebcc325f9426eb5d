// Archives built to mislead the extractor: entries that share their bytes, sizes that lie, local
// headers that disagree with the central directory, central records longer than the directory,
// and links planted in the target tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "ZipTestSupport.h"
#include "base/Crc32.h"
#include "zip/AbUnzPrc.h"
#include "zip/AbUnzper.h"

using namespace ziptest;

namespace {

// Position of the n-th (0-based) central directory record in a built archive.
std::size_t CentralRecord(const std::string& zip, int n)
{
    std::size_t at = zip.find(std::string("PK\x01\x02", 4));
    while (n-- > 0) at = zip.find(std::string("PK\x01\x02", 4), at + 4);
    return at;
}

void Patch16(std::string& zip, std::size_t at, std::uint16_t v) { zip.replace(at, 2, Le16(v)); }
void Patch32(std::string& zip, std::size_t at, std::uint32_t v) { zip.replace(at, 4, Le32(v)); }

// Opens the archive; returns the code of the EAbException raised, or 0.
int OpenError(const std::string& archive, std::string* message = nullptr)
{
    try {
        TAbUnZipper UnZipper;
        UnZipper.SetFileName(archive);
        return 0;
    } catch (const EAbException& e) {
        if (message) *message = e.Message();
        return e.ErrorCode;
    }
}

// Local file header of a hand-built entry (version 20, no flags, no extra field, DOS time 0).
std::string LocalHeader(const std::string& name, std::uint16_t method, std::uint32_t crc, std::uint32_t compressed,
                        std::uint32_t uncompressed)
{
    return Le32(0x04034B50)                                    // signature "PK" 03 04
           + Le16(20) + Le16(0) + Le16(method)                 // version needed, flags, method
           + Le16(0) + Le16(0x5A21)                            // time, date
           + Le32(crc) + Le32(compressed) + Le32(uncompressed)  // CRC-32, sizes
           + Le16(static_cast<std::uint16_t>(name.size())) + Le16(0) + name;
}

// Central directory record matching LocalHeader, pointing at offset.
std::string CentralHeader(const std::string& name, std::uint16_t method, std::uint32_t crc, std::uint32_t compressed,
                          std::uint32_t uncompressed, std::uint32_t offset)
{
    return Le32(0x02014B50)                                    // signature "PK" 01 02
           + Le16(0x0314) + Le16(20) + Le16(0) + Le16(method)  // made by Unix, needed, flags, method
           + Le16(0) + Le16(0x5A21)                            // time, date
           + Le32(crc) + Le32(compressed) + Le32(uncompressed)  // CRC-32, sizes
           + Le16(static_cast<std::uint16_t>(name.size()))     // name length
           + Le16(0) + Le16(0) + Le16(0) + Le16(0)             // extra, comment, disk, internal attributes
           + Le32(0100644u << 16) + Le32(offset) + name;       // external attributes, local header offset
}

std::string EndRecord(std::uint16_t entries, std::uint32_t directorySize, std::uint32_t directoryOffset)
{
    return Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(entries) + Le16(entries) + Le32(directorySize) +
           Le32(directoryOffset) + Le16(0);
}

// The kernel of an overlap bomb: entry a.txt's deflate data opens with a stored block (not the
// last) whose content is b.txt's local header, then runs straight into b.txt's data, a final
// block. Each entry is well-formed and its CRC right; a.txt unpacks b.txt's header and content
// once more. Repeated a thousand times, that turns kilobytes into gigabytes.
std::string QuotingOverlapBomb()
{
    const std::string kernel(1000, 'k');
    const std::string kernelData = DeflateRaw(kernel);  // ends in a final block
    const std::string bHeader = LocalHeader("b.txt", 8, Crc32(kernel), static_cast<std::uint32_t>(kernelData.size()),
                                            static_cast<std::uint32_t>(kernel.size()));
    const auto quoted = static_cast<std::uint16_t>(bHeader.size());
    const std::string storedBlock = std::string(1, '\0')              // BFINAL 0, BTYPE 00, padding
                                    + Le16(quoted) + Le16(static_cast<std::uint16_t>(~quoted));  // LEN, NLEN
    const std::string aData = storedBlock + bHeader + kernelData;
    const std::string aContent = bHeader + kernel;
    const std::string aHeader = LocalHeader("a.txt", 8, Crc32(aContent), static_cast<std::uint32_t>(aData.size()),
                                            static_cast<std::uint32_t>(aContent.size()));
    const auto bOffset = static_cast<std::uint32_t>(aHeader.size() + storedBlock.size());  // inside a.txt's data
    std::string zip = aHeader + aData;
    const auto directoryOffset = static_cast<std::uint32_t>(zip.size());
    const std::string central =
        CentralHeader("a.txt", 8, Crc32(aContent), static_cast<std::uint32_t>(aData.size()),
                      static_cast<std::uint32_t>(aContent.size()), 0) +
        CentralHeader("b.txt", 8, Crc32(kernel), static_cast<std::uint32_t>(kernelData.size()),
                      static_cast<std::uint32_t>(kernel.size()), bOffset);
    return zip + central + EndRecord(2, static_cast<std::uint32_t>(central.size()), directoryOffset);
}

}  // namespace

TEST(HostileArchive, OverlappingEntriesRefuseTheWholeArchive)
{
    TScratch dir;
    std::string twice = BuildZip({{.Name = "a.txt", .Data = std::string(5000, 'a')}, {.Name = "b.txt", .Data = "b"}});
    Patch32(twice, CentralRecord(twice, 1) + 42, 0);  // b.txt's record names a.txt's local header
    std::string inside = BuildZip({{.Name = "a.txt", .Data = "aaaa", .Method = 0}, {.Name = "b.txt", .Data = "b"}});
    Patch32(inside, CentralRecord(inside, 1) + 42, 30 + 5 + 2);  // b.txt's header starts within a.txt's data
    const struct {
        const char* name;
        std::string archive;
    } cases[] = {
        {"data quoting the next local header", QuotingOverlapBomb()},
        {"two central records, one local header", twice},
        {"a local header inside another entry's data", inside},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shell("rm -rf " + (dir / "out") + " && mkdir " + (dir / "out")), 0);
        WriteFile(dir / "o.qzzip", c.archive);
        std::string message;
        EXPECT_EQ(OpenError(dir / "o.qzzip", &message), 41);
        EXPECT_EQ(message, "Invalid file - entries overlap");
        EXPECT_EQ(ReadTree(dir / "out"), (std::map<std::string, std::string>{}));
    }

    // The bomb's kernel is a valid archive to a reader that does not look for overlaps: what it
    // would unpack is exactly what the quoting promises.
    if (HaveTool("python3")) {
        WriteFile(dir / "bomb.zip", QuotingOverlapBomb());
        EXPECT_EQ(Shell("cd " + dir.Path() +
                        " && python3 -c \"import zipfile; z = zipfile.ZipFile('bomb.zip'); "
                        "assert z.read('b.txt') == b'k' * 1000 and z.read('a.txt').endswith(b'k' * 1000)\" 2>/dev/null"),
                  0);
    }
}

TEST(HostileArchive, CentralRecordsMustEndBeforeTheEndRecord)
{
    TScratch dir;
    const std::string good = BuildZip({{.Name = "a.txt", .Data = "alpha"}});
    const std::size_t record = CentralRecord(good, 0);
    const struct {
        const char* name;
        std::size_t field;  // offset in the central record
        std::uint16_t value;
    } cases[] = {
        {"name running into the end record", 28, 5 + 4},
        {"extra field past the end of the file", 30, 0xFFFF},
        {"comment running into the end record", 32, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string zip = good;
        Patch16(zip, record + c.field, c.value);
        WriteFile(dir / "c.qzzip", zip);
        EXPECT_EQ(OpenError(dir / "c.qzzip"), 24);
    }
    // A directory offset that leaves less than one fixed record before the end record.
    std::string zip = good;
    Patch32(zip, zip.size() - 6, static_cast<std::uint32_t>(zip.size() - 22 - 20));
    WriteFile(dir / "c.qzzip", zip);
    EXPECT_EQ(OpenError(dir / "c.qzzip"), 24);
}

TEST(HostileArchive, DeclaredSizesAreEnforcedAndFailuresLeaveNoFile)
{
    TScratch dir;
    const std::string zeros(4 << 20, '\0');  // deflates to about 4 KiB
    WriteFile(dir / "s.qzzip",
              BuildZip({
                  {.Name = "bomb.bin", .Data = zeros, .OverrideSize = true, .UncompressedSize = 1000},
                  {.Name = "short.bin", .Data = std::string(1000, 's'), .OverrideSize = true, .UncompressedSize = 2000},
                  {.Name = "stored-short.bin", .Data = "1234", .Method = 0, .OverrideSize = true, .UncompressedSize = 10},
                  {.Name = "stored-long.bin", .Data = "1234", .Method = 0, .RawPayload = "12345678"},
                  {.Name = "exact.bin", .Data = std::string(3000, 'e')},
              }));
    EXPECT_EQ(ExtractAll(dir / "s.qzzip", dir / ""), (std::vector<TFailure>{{"bomb.bin", ecArchive, 42},
                                                                           {"short.bin", ecArchive, 42},
                                                                           {"stored-short.bin", ecArchive, 42},
                                                                           {"stored-long.bin", ecArchive, 42}}));
    for (const char* gone : {"bomb.bin", "short.bin", "stored-short.bin", "stored-long.bin"})
        EXPECT_FALSE(Exists(dir / gone)) << gone;
    EXPECT_EQ(ReadFile(dir / "exact.bin"), std::string(3000, 'e'));

    // The output wrapper passes on no byte past the declared size.
    TMemoryStream target;
    TAbZipArchive archive("x", std::make_unique<TMemoryStream>());
    TAbZipItem item;
    TAbUnzipOutputStream output(target, archive, item, 10);
    output.WriteBuffer("123456", 6);
    try {
        output.WriteBuffer("7890abcdef", 10);
        ADD_FAILURE() << "no size error";
    } catch (const EAbZipSizeMismatch& e) {
        EXPECT_EQ(e.ErrorCode, 42);
        EXPECT_EQ(e.Message(), "Cannot extract file - size differs from the declared size");
    }
    EXPECT_EQ(target.Size(), 10);
    EXPECT_EQ(output.BytesWritten(), 10);
}

TEST(HostileArchive, LocalHeaderMustAgreeWithTheCentralRecord)
{
    TScratch dir;
    const std::string text(2000, 't');
    const std::uint32_t csize = static_cast<std::uint32_t>(DeflateRaw(text).size());
    const struct {
        const char* name;
        TEntrySpec entry;
        bool fails;
    } cases[] = {
        {"other name", {.Name = "name.txt", .Data = text, .LocalName = "eman.txt"}, true},
        // The case that wrote raw deflate bytes as the file's content.
        {"stored locally, deflated centrally", {.Name = "method.txt", .Data = text, .LocalMethod = 0}, true},
        {"other compressed size", {.Name = "csize.txt", .Data = text, .LocalCompressedSize = csize + 1}, true},
        {"other uncompressed size", {.Name = "usize.txt", .Data = text, .LocalUncompressedSize = 1}, true},
        {"sizes after the data, zeros here",
         {.Name = "descriptor.txt", .Data = text, .Flags = 8, .LocalCompressedSize = 0, .LocalUncompressedSize = 0},
         false},
        {"sizes after the data, other sizes here",
         {.Name = "descriptor-lie.txt", .Data = text, .Flags = 8, .LocalUncompressedSize = 7}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Shell("rm -rf " + (dir / "out") + " && mkdir " + (dir / "out")), 0);
        WriteFile(dir / "l.qzzip", BuildZip({c.entry}));
        const auto failures = ExtractAll(dir / "l.qzzip", dir / "out");
        if (c.fails) {
            EXPECT_EQ(failures, (std::vector<TFailure>{{c.entry.Name, ecArchive, 22}}));
            EXPECT_EQ(ReadTree(dir / "out"), (std::map<std::string, std::string>{}));
        } else {
            EXPECT_EQ(failures, std::vector<TFailure>{});
            EXPECT_EQ(ReadFile(dir / "out" + "/" + c.entry.Name), text);
        }
    }
}

#ifndef _WIN32  // Linux only: made with symlink(); a Windows link needs a privilege a test cannot count on
TEST(HostileArchive, LinksAlreadyInTheTargetAreNotFollowed)
{
    TScratch dir;
    ASSERT_EQ(Shell("mkdir -p " + (dir / "base/deep/real") + " " + (dir / "outside")), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "base/evil").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "base/deep/real/hop").c_str()), 0);
    ASSERT_EQ(::symlink("real", (dir / "base/deep/near").c_str()), 0);  // even a link that stays inside
    const auto dirAttributes = (040755u << 16) | 0x10;
    WriteFile(dir / "k.qzzip", BuildZip({
                                   {.Name = "evil/a.txt", .Data = "a"},
                                   {.Name = "evil/", .Data = "", .Method = 0, .ExternalAttributes = dirAttributes},
                                   {.Name = "evil/sub/b.txt", .Data = "b"},
                                   {.Name = "deep/real/hop/c.txt", .Data = "c"},
                                   {.Name = "deep/near/d.txt", .Data = "d"},
                                   {.Name = "deep/real/fine.txt", .Data = "fine"},
                               }));
    EXPECT_EQ(ExtractAll(dir / "k.qzzip", dir / "base"), (std::vector<TFailure>{{"evil/a.txt", ecArchive, 40},
                                                                                {"evil/", ecArchive, 40},
                                                                                {"evil/sub/b.txt", ecArchive, 40},
                                                                                {"deep/real/hop/c.txt", ecArchive, 40},
                                                                                {"deep/near/d.txt", ecArchive, 40}}));
    EXPECT_EQ(ReadTree(dir / "outside"), (std::map<std::string, std::string>{}));
    EXPECT_EQ(ReadTree(dir / "base"), (std::map<std::string, std::string>{{"deep", "<dir>"},
                                                                          {"deep/near", "<link>"},
                                                                          {"deep/real", "<dir>"},
                                                                          {"deep/real/fine.txt", "fine"},
                                                                          {"deep/real/hop", "<link>"},
                                                                          {"evil", "<link>"}}));
}
#endif
