#include "AbUnzPrc.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>

#include "AbDfDec.h"
#include "base/Format.h"
#include "platform/FileSystem.h"

// ---- input window ----

TAbUnzipSubsetStream::TAbUnzipSubsetStream(TStream& stream, std::int64_t start, std::int64_t size)
    : FStream(stream), FStart(start), FSize(size)
{
}

std::int64_t TAbUnzipSubsetStream::Read(void* buffer, std::int64_t count)
{
    const std::int64_t left = FSize - FPosition;
    if (count <= 0 || left <= 0) return 0;
    const std::int64_t n = std::min(count, left);
    FStream.SetPosition(FStart + FPosition);
    const std::int64_t got = FStream.Read(buffer, n);
    if (got > 0) FPosition += got;
    return got;
}

std::int64_t TAbUnzipSubsetStream::Write(const void*, std::int64_t)
{
    throw EWriteError("Stream write error");
}

std::int64_t TAbUnzipSubsetStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t target = offset;
    if (origin == TSeekOrigin::soCurrent) target += FPosition;
    else if (origin == TSeekOrigin::soEnd) target += FSize;
    FPosition = std::clamp<std::int64_t>(target, 0, FSize);
    return FPosition;
}

void TAbUnzipSubsetStream::SetSize(std::int64_t)
{
    throw EStreamError("Stream is read-only");
}

// ---- output wrapper ----

TAbUnzipOutputStream::TAbUnzipOutputStream(TStream& target, TAbArchive& archive, TAbArchiveItem& item,
                                           std::int64_t expectedSize)
    : FTarget(target), FArchive(archive), FItem(item), FExpectedSize(expectedSize)
{
}

std::int64_t TAbUnzipOutputStream::Read(void*, std::int64_t)
{
    throw EReadError("Stream read error");
}

std::int64_t TAbUnzipOutputStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0) return 0;
    // Output beyond the declared size is never written: the entry stops there and fails.
    const bool isTooLong = count > FExpectedSize - FBytesWritten;
    if (isTooLong) count = FExpectedSize - FBytesWritten;
    Pass(buffer, count);
    if (isTooLong) throw EAbZipSizeMismatch();
    return count;
}

void TAbUnzipOutputStream::Pass(const void* buffer, std::int64_t count)
{
    if (count <= 0) return;
    FTarget.WriteBuffer(buffer, count);
    FCrc.Update(buffer, static_cast<std::size_t>(count));
    FBytesWritten += count;
    if (FArchive.OnArchiveItemProgress && FExpectedSize > 0) {
        const int percent = static_cast<int>(std::min<std::int64_t>(100, FBytesWritten * 100 / FExpectedSize));
        if (percent != FLastPercent) {
            FLastPercent = percent;
            bool abort = false;
            FArchive.OnArchiveItemProgress(FArchive, FItem, percent, abort);
            if (abort) throw EAbUserAbort();
        }
    }
}

std::int64_t TAbUnzipOutputStream::Seek(std::int64_t, TSeekOrigin)
{
    return FBytesWritten;
}

void TAbUnzipOutputStream::SetSize(std::int64_t)
{
    throw EStreamError("Stream cannot be resized");
}

// ---- decryption ----

namespace {

// One CRC step without the complements, derived from the shared CRC-32: for a one-byte update
// Crc32Update(~k, b) == ~step(k, b).
struct TCrcStepTable {
    std::array<std::uint32_t, 256> t{};
    TCrcStepTable()
    {
        for (unsigned i = 0; i < 256; ++i) {
            const auto b = static_cast<std::uint8_t>(i);
            t[i] = ~Crc32Update(0xFFFFFFFFu, &b, 1);
        }
    }
};
const TCrcStepTable& CrcSteps()
{
    static const TCrcStepTable table;
    return table;
}

inline std::uint32_t CrcStep(std::uint32_t k, std::uint8_t b) { return (k >> 8) ^ CrcSteps().t[(k ^ b) & 0xFF]; }

}  // namespace

void TAbZipDecryptEngine::UpdateKeys(std::uint8_t plain)
{
    FKeys[0] = CrcStep(FKeys[0], plain);
    FKeys[1] = (FKeys[1] + (FKeys[0] & 0xFF)) * 134775813u + 1;
    FKeys[2] = CrcStep(FKeys[2], static_cast<std::uint8_t>(FKeys[1] >> 24));
}

void TAbZipDecryptEngine::Initialize(const std::string& password)
{
    FKeys[0] = 0x12345678u;
    FKeys[1] = 0x23456789u;
    FKeys[2] = 0x34567890u;
    for (const char c : password) UpdateKeys(static_cast<std::uint8_t>(c));
}

void TAbZipDecryptEngine::DecodeBuffer(std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t t = (FKeys[2] | 2) & 0xFFFF;
        const auto plain = static_cast<std::uint8_t>(data[i] ^ static_cast<std::uint8_t>((t * (t ^ 1)) >> 8));
        data[i] = plain;
        UpdateKeys(plain);
    }
}

bool TAbZipDecryptEngine::DecodeHeader(std::uint8_t* header, std::uint8_t checkByte)
{
    DecodeBuffer(header, 12);
    return header[11] == checkByte;
}

std::int64_t TAbDfDecryptStream::Read(void* buffer, std::int64_t count)
{
    const std::int64_t n = FSource.Read(buffer, count);
    if (n > 0) FEngine.DecodeBuffer(static_cast<std::uint8_t*>(buffer), static_cast<std::size_t>(n));
    return n;
}

std::int64_t TAbDfDecryptStream::Write(const void*, std::int64_t)
{
    throw EWriteError("Stream write error");
}

std::int64_t TAbDfDecryptStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    // Decryption is sequential: only the current position can be asked for.
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return FSource.Position();
    throw EStreamError("Encrypted data cannot be repositioned");
}

void TAbDfDecryptStream::SetSize(std::int64_t)
{
    throw EStreamError("Stream is read-only");
}

// ---- dates, permissions, folders ----

bool AbDosDateTimeToUnix(std::uint16_t date, std::uint16_t time, std::time_t& result)
{
    // DOS time: hour (5 bits) | minute (6) | second / 2 (5); date: year - 1980 (7) | month (4) | day (5).
    struct tm tm {};
    tm.tm_sec = (time & 0x1F) * 2;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_hour = time >> 11;
    tm.tm_mday = date & 0x1F;
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_year = (date >> 9) + 80;
    tm.tm_isdst = -1;
    if (tm.tm_mday == 0 || tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_hour > 23 || tm.tm_min > 59 || tm.tm_sec > 59)
        return false;
    const int day = tm.tm_mday;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != day) return false;  // 31 February and the like
    result = t;
    return true;
}

unsigned AbPermissionsFor(std::uint16_t versionMadeBy, std::uint32_t externalAttributes, bool isDirectory,
                          unsigned currentMode)
{
    const unsigned host = versionMadeBy >> 8;
    const unsigned unixMode = externalAttributes >> 16;
    if ((host != kHostUnix && externalAttributes < 0x20000) || unixMode == 0) {
        // DOS attribute byte: 0x01 read-only, 0x02 hidden, 0x04 system, 0x10 folder, 0x20 archive.
        if (!isDirectory && (externalAttributes & 0x01)) return currentMode & 07555;
        return currentMode;
    }
    const unsigned type = unixMode & 0xF000;
    unsigned perms = unixMode & 0777;
    if (type != 0 && type != 0x8000 && type != 0x4000) perms = (perms & 0200) ? 0644 : 0444;
    // The mode may take rights away but never lock the owner out: read-only is the most an entry
    // can ask for, and the extracted tree must stay readable for the installation that copies it.
    perms |= 0400;
    if (isDirectory || type == 0x4000) perms |= 0100;
    return perms;
}

void AbCreateDirectories(const std::string& path)
{
    std::size_t pos = 0;
    // Windows takes both "\\" and "/" between names; a drive ("C:") is no folder to create.
#ifdef _WIN32
    constexpr const char* kDelimiters = "/\\";
#else
    constexpr const char* kDelimiters = "/";
#endif
    auto isDelimiter = [&](char c) { return std::strchr(kDelimiters, c) != nullptr; };
    while (pos < path.size() && isDelimiter(path[pos])) ++pos;
    for (;;) {
        const auto slash = path.find_first_of(kDelimiters, pos);
        const std::string level = path.substr(0, slash);
        const bool drive = level.size() == 2 && level[1] == ':';
        if (!level.empty() && !isDelimiter(level.back()) && !drive) {
            const TPathKind kind = PathKind(level);
            if (kind != TPathKind::Missing) {
                if (!IsFolderPath(level))
                    throw EInOutError(Format("Cannot create folder \"%s\": %s", level.c_str(), std::strerror(ENOTDIR)),
                                      ENOTDIR);
            } else if (const int err = CreateFolderLevel(level); err != 0 && err != EEXIST) {
                throw EInOutError(Format("Cannot create folder \"%s\": %s", level.c_str(), std::strerror(err)), err);
            }
        }
        if (slash == std::string::npos) break;
        pos = slash + 1;
    }
}

namespace {

constexpr std::int64_t kEncryptionHeaderSize = 12;

void ApplyTimeAndAttributes(TAbZipArchive& archive, const TAbZipItem& item, const std::string& path, bool isDirectory)
{
    unsigned current = 0;
    if (!GetFileMode(path, current)) return;
    const unsigned mode = AbPermissionsFor(item.VersionMadeBy, item.ExternalFileAttributes, isDirectory, current);
    if (isDirectory) {
        if (mode != current) archive.DeferFolderMode(path, mode);
        return;  // a folder's date changes with every file written into it
    }
    std::time_t t;
    if (AbDosDateTimeToUnix(item.LastModFileDate, item.LastModFileTime, t)) {
        SetFileModified(path, t);  // failure ignored
    }
    if (mode != current) SetFileMode(path, mode);  // failure ignored
}

// Copies exactly count bytes; a source that ends early raises EReadError.
void CopyStored(TStream& source, TStream& dest, std::int64_t count, std::vector<std::uint8_t>& buffer)
{
    while (count > 0) {
        const std::int64_t want = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
        std::int64_t got = 0;
        while (got < want) {
            const std::int64_t n = source.Read(buffer.data() + got, want - got);
            if (n <= 0) throw EReadError("Stream read error");
            got += n;
        }
        dest.WriteBuffer(buffer.data(), got);
        count -= got;
    }
}

// The local header repeats the central entry's name, method and (unless they follow the data,
// flag bit 3 with zeros here) sizes. Where they differ, another reader would see another entry:
// the data is not trusted.
void RefuseDisagreeingLocalHeader(const TAbZipItem& item, const TAbZipLocalFileHeader& local)
{
    const bool hasDescriptor = (local.GeneralPurposeBitFlag & 0x0008) != 0;
    auto sizeDiffers = [hasDescriptor](std::uint32_t localSize, std::uint32_t centralSize) {
        return localSize != centralSize && !(hasDescriptor && localSize == 0);
    };
    if (local.FileName != item.RawFileName || local.CompressionMethod != item.CompressionMethod ||
        sizeDiffers(local.CompressedSize, item.CompressedSize) ||
        sizeDiffers(local.UncompressedSize, item.UncompressedSize))
        throw EAbZipInvalidLFH();
}

// Asks for passwords until the encryption header checks out. Returns with the engine ready and
// the window positioned after the header.
void OpenEncrypted(TAbZipArchive& archive, TAbUnzipSubsetStream& window, TAbZipDecryptEngine& engine,
                   std::uint8_t checkByte)
{
    std::string password = archive.Password;
    if (password.empty()) {
        if (archive.OnNeedPassword) archive.OnNeedPassword(archive, password);
        if (password.empty()) throw EAbZipInvalidPassword();
    }
    int failures = 0;
    for (;;) {
        std::uint8_t header[kEncryptionHeaderSize];
        window.SetPosition(0);
        window.ReadBuffer(header, sizeof header);
        engine.Initialize(password);
        if (engine.DecodeHeader(header, checkByte)) break;
        if (++failures > archive.PasswordRetries || !archive.OnNeedPassword) throw EAbZipInvalidPassword();
        // Ask again. No answer means no password; a handler that wants to abort raises EAbUserAbort.
        password.clear();
        archive.OnNeedPassword(archive, password);
        if (password.empty()) throw EAbZipInvalidPassword();
    }
    archive.Password = password;
}

}  // namespace

void AbUnzip(TAbZipArchive& archive, TAbZipItem& item, const std::string& useName)
{
    if (item.IsDirectory) {
        AbCreateDirectories(useName);
        ApplyTimeAndAttributes(archive, item, useName, true);
        return;
    }
    if ((item.VersionNeededToExtract & 0xFF) >= 64) throw EAbZipVersion();

    TStream& stream = archive.Stream();
    stream.SetPosition(item.RelativeOffset);
    TAbZipLocalFileHeader local;
    local.LoadFromStream(stream);
    RefuseDisagreeingLocalHeader(item, local);
    const std::int64_t dataStart = stream.Position();
    const std::uint8_t checkByte = (local.GeneralPurposeBitFlag & 0x0008)
                                       ? static_cast<std::uint8_t>(local.LastModFileTime >> 8)
                                       : static_cast<std::uint8_t>(item.CRC32 >> 24);
    TAbUnzipSubsetStream window(stream, dataStart, item.CompressedSize);
    TStream* input = &window;
    TAbZipDecryptEngine engine;
    std::optional<TAbDfDecryptStream> decrypted;
    if (item.IsEncrypted) {
        OpenEncrypted(archive, window, engine, checkByte);
        decrypted.emplace(window, engine);
        input = &*decrypted;
    }

    const unsigned method = item.CompressionMethod & 0xFF;
    const bool isSupported = method == 0 || method == 8 || method == 9;
    if (!isSupported && item.UncompressedSize > 0) throw EAbZipInvalidMethod();  // before touching the target
    // A stored entry is its own content: its two sizes differ only by the encryption header.
    if (method == 0 && std::int64_t{item.CompressedSize} !=
                           std::int64_t{item.UncompressedSize} + (item.IsEncrypted ? kEncryptionHeaderSize : 0))
        throw EAbZipSizeMismatch();

    // Replace an existing file by a new one rather than truncating it in place: writing through a
    // symbolic or hard link at the target would change a file elsewhere, and a read-only file
    // could not be opened for writing.
    const TPathKind existing = PathKind(useName);
    if (existing != TPathKind::Missing && existing != TPathKind::Folder) RemoveFile(useName);

    // A failed file goes once its stream is closed (Windows cannot remove an open file).
    std::exception_ptr failure;
    {
        TFileStream target(useName, fmCreate | fmShareDenyWrite);
        try {
            if (item.UncompressedSize > 0) {
                TAbUnzipOutputStream output(target, archive, item, item.UncompressedSize);
                switch (method) {
                case 0: CopyStored(*input, output, item.UncompressedSize, archive.CopyBuffer()); break;
                case 8: archive.Inflater().Inflate(*input, output, false); break;
                case 9: archive.Inflater().Inflate(*input, output, true); break;
                default: throw EAbZipInvalidMethod();  // legacy, bzip2, LZMA, WavPack, PPMd, unknown
                }
                if (output.BytesWritten() != item.UncompressedSize) throw EAbZipSizeMismatch();
                if (output.CRC() != item.CRC32) {
                    if (!archive.HasFailureHandler()) throw EAbZipBadCRC();
                    archive.ReportCrcFailure(item);  // the file is kept as written
                }
            }
        } catch (const EAbUserAbort&) {
            archive.SetStatus(asInvalid);
            failure = std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        RemoveFile(useName);
        std::rethrow_exception(failure);
    }
    ApplyTimeAndAttributes(archive, item, useName, false);
}

void TAbZipArchive::ExtractItemAt(int index, const std::string& useName)
{
    AbUnzip(*this, ZipItem(index), useName);
}
