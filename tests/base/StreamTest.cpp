// Memory and file streams: positions, sizes, exact-count reads and writes, copying.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Stream.h"

namespace {

std::string TempName()
{
    char name[] = "/tmp/tav-base-stream-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    std::remove(name);
    return name;
}

// The same position and size rules must hold for both kinds.
void CheckPositionRules(TStream& s)
{
    s.WriteBuffer("abcdef", 6);
    EXPECT_EQ(s.Position(), 6);
    EXPECT_EQ(s.Size(), 6);
    // Seek returns the new position: 6 - 2 = 4 from the end, then 4 - 1 = 3 from the current
    // position.
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(s.Seek(-1, TSeekOrigin::soCurrent), 3);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 3);  // a short read at the end is not an error
    EXPECT_EQ(std::string(buf, 3), "def");
    EXPECT_EQ(s.Read(buf, 8), 0);

    s.SetSize(3);  // position beyond the new end moves to the end
    EXPECT_EQ(s.Size(), 3);
    EXPECT_EQ(s.Position(), 3);
    s.SetPosition(1);
    s.SetSize(10);  // growing keeps the position; the new bytes are zeros
    EXPECT_EQ(s.Position(), 1);
    EXPECT_EQ(s.Size(), 10);
    s.SetPosition(0);
    char all[10];
    s.ReadBuffer(all, 10);
    // Bytes 3 to 9 read as zeros even though "def" was once written there, so shrinking discards
    // those bytes for good.
    EXPECT_EQ(std::string(all, 10), std::string("abc\0\0\0\0\0\0\0", 10));

    s.SetPosition(8);
    // From position 8 of a 10-byte stream only 2 of the 3 bytes exist; ReadBuffer throws on a
    // short count where Read would return 2.
    EXPECT_THROW(s.ReadBuffer(all, 3), EReadError);
    try {
        s.SetPosition(9);
        s.ReadBuffer(all, 2);
        FAIL() << "no exception";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message(), "Stream read error");
    }
}

TEST(Stream, MemoryStreamPositionRules)
{
    TMemoryStream m;
    CheckPositionRules(m);
}

TEST(Stream, FileStreamPositionRules)
{
    const std::string name = TempName();
    {
        TFileStream f(name, fmCreate);
        CheckPositionRules(f);
    }
    std::remove(name.c_str());
}

TEST(Stream, MemoryWriteBeyondEndFillsGapWithZeros)
{
    TMemoryStream m;
    m.WriteBuffer("ABCDEF", 6);
    m.SetSize(2);
    m.SetPosition(5);
    // The stream was cut to 2 bytes, so writing at 5 must fill bytes 2 to 4 with zeros rather than
    // bring back the old "CDE".
    m.WriteBuffer("X", 1);
    EXPECT_EQ(m.AsString(), std::string("AB\0\0\0X", 6));
}

TEST(Stream, FileSetSizeExtendsTheFileAtOnce)
{
    const std::string name = TempName();
    {
        TFileStream f(name, fmCreate);
        f.SetSize(1 << 20);
        struct stat st {};
        ASSERT_EQ(stat(name.c_str(), &st), 0);
        // 1 << 20 is one mebibyte, and the size on disk must match it at once, before anything is
        // written.
        EXPECT_EQ(st.st_size, 1 << 20);
#ifndef _WIN32
        EXPECT_GE(st.st_blocks * 512, 1 << 20);  // the blocks are reserved, not a sparse hole
#endif
        EXPECT_EQ(f.Position(), 0);
    }
    std::remove(name.c_str());
}

TEST(Stream, FileOpenAndCreateErrors)
{
    const std::string missing = TempName();
    // TempName guarantees that no file has this name.
    EXPECT_THROW(TFileStream(missing, fmOpenRead | fmShareDenyWrite), EFOpenError);
    EXPECT_THROW(TFileStream("/tmp", fmOpenRead), EFOpenError);  // a folder is not a file
    // The path goes through a name with no file or folder behind it, so creation fails with the
    // create error, not the open error.
    EXPECT_THROW(TFileStream(missing + "/no/such/folder", fmCreate), EFCreateError);
    try {
        TFileStream f(missing, fmOpenRead);
    } catch (const EFOpenError& e) {
        // rfind from position 0 returning 0 is a starts-with test: the message must begin with the
        // quoted path and ". ".
        EXPECT_EQ(e.Message().rfind("Cannot open file \"" + missing + "\". ", 0), 0u) << e.Message();
        EXPECT_STREQ(e.ClassName(), "EFOpenError");
    }
}

TEST(Stream, CopyFromAndFileRoundTrip)
{
    TMemoryStream src;
    std::string data;
    // Multiplying by the odd number 31 cycles through all 256 byte values, so the round trip
    // covers every byte.
    for (int i = 0; i < 200000; ++i) data.push_back(static_cast<char>(i * 31));
    src.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));

    const std::string name = TempName();
    src.SaveToFile(name);
    TMemoryStream back;
    back.LoadFromFile(name);
    EXPECT_EQ(back.AsString(), data);

    TMemoryStream whole;
    EXPECT_EQ(whole.CopyFrom(src, 0), static_cast<std::int64_t>(data.size()));  // 0 = all, from the start
    EXPECT_EQ(whole.AsString(), data);

    // With a nonzero count, CopyFrom reads from the source's current position, so 5 bytes from 10
    // are copied.
    src.SetPosition(10);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(src, 5), 5);
    EXPECT_EQ(part.AsString(), data.substr(10, 5));
    src.SetPosition(src.Size() - 2);
    // Only 2 bytes remain after Size - 2, so a count of 5 throws instead of copying a short piece.
    EXPECT_THROW(part.CopyFrom(src, 5), EReadError);
    std::remove(name.c_str());
}

}  // namespace
