#pragma once
// Extraction of one zip entry: the input window over the entry's data, the traditional PKWARE
// decryption, the output wrapper that checks CRC-32 and reports item progress, decoding by
// method, and the file's date and permissions afterwards.
#include <cstdint>
#include <ctime>
#include <string>

#include "AbZipTyp.h"
#include "base/Crc32.h"
#include "base/Stream.h"

// Read-only view of [start, start + size) of another stream; reads beyond it return nothing.
class TAbUnzipSubsetStream : public TStream {
public:
    TAbUnzipSubsetStream(TStream& stream, std::int64_t start, std::int64_t size);
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;  // raises EWriteError
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;  // raises EStreamError
    std::int64_t Size() override { return FSize; }

private:
    TStream& FStream;
    std::int64_t FStart;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

// Passes writes to the target, keeps the running CRC-32 and byte count, and reports item
// progress in whole percent of the expected size; an abort answer raises EAbUserAbort. Nothing
// beyond the expected size is passed on: a write that would cross it passes the part up to it
// and raises EAbZipSizeMismatch.
class TAbUnzipOutputStream : public TStream {
public:
    TAbUnzipOutputStream(TStream& target, TAbArchive& archive, TAbArchiveItem& item, std::int64_t expectedSize);
    std::int64_t Read(void* buffer, std::int64_t count) override;  // raises EReadError
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t Size() override { return FBytesWritten; }

    std::uint32_t CRC() const { return FCrc.Value(); }
    std::int64_t BytesWritten() const { return FBytesWritten; }

private:
    void Pass(const void* buffer, std::int64_t count);

    TStream& FTarget;
    TAbArchive& FArchive;
    TAbArchiveItem& FItem;
    std::int64_t FExpectedSize;
    std::int64_t FBytesWritten = 0;
    int FLastPercent = -1;
    TCrc32 FCrc;
};

// Traditional PKWARE encryption: three 32-bit keys stirred by every plain byte.
//   key0 = crc32(key0, b); key1 = (key1 + (key0 & 0xFF)) * 134775813 + 1; key2 = crc32(key2, key1 >> 24)
// where crc32(k, b) is one step of the reflected CRC without pre/post complement, and each
// cipher byte is the plain byte XOR the high byte of t * (t ^ 1), t = (key2 | 2) & 0xFFFF.
class TAbZipDecryptEngine {
public:
    void Initialize(const std::string& password);
    // Decrypts the 12-byte encryption header (in place); true when its last byte equals checkByte.
    bool DecodeHeader(std::uint8_t* header, std::uint8_t checkByte);
    void DecodeBuffer(std::uint8_t* data, std::size_t count);

private:
    void UpdateKeys(std::uint8_t plain);
    std::uint32_t FKeys[3] = {};
};

// Decrypting view over the entry's data, after the encryption header.
class TAbDfDecryptStream : public TStream {
public:
    TAbDfDecryptStream(TStream& source, TAbZipDecryptEngine& engine) : FSource(source), FEngine(engine) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;

private:
    TStream& FSource;
    TAbZipDecryptEngine& FEngine;
};

// DOS date and time (local time) to a time_t; false for a date that names no real moment.
bool AbDosDateTimeToUnix(std::uint16_t date, std::uint16_t time, std::time_t& result);

// Permission bits an extracted entry gets, from its host system and external attributes.
// Entries of DOS-like hosts (attributes below 0x20000): the read-only bit clears the write bits
// of currentMode (never on folders). Otherwise the Unix mode in the upper 16 bits is applied
// without set-id and sticky bits; links and devices become plain files, 0644 (0444 without
// owner write), never executable. The owner always keeps read (and search on folders).
unsigned AbPermissionsFor(std::uint16_t versionMadeBy, std::uint32_t externalAttributes, bool isDirectory,
                          unsigned currentMode);

// Creates every missing folder of path, one level at a time; a level that cannot be made raises
// EInOutError with the system's error number.
void AbCreateDirectories(const std::string& path);

// Extracts the item to useName (a prepared, confined target path).
void AbUnzip(TAbZipArchive& archive, TAbZipItem& item, const std::string& useName);
