#include "AbZipTyp.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "AbDfDec.h"
#include "AbUnzPrc.h"
#include "ByteReader.h"
#include "base/LittleEndian.h"
#include "EntryMask.h"
#include "OemCodePage.h"
#include "base/CodePage.h"
#include "base/Crc32.h"
#include "base/Text.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"

// ---- records ----

void TAbZipEndRecord::LoadFromStream(TStream& stream)
{
    std::uint8_t fixed[kFixedSize];
    stream.ReadBuffer(fixed, kFixedSize);
    TAbByteReader r(fixed, kFixedSize);
    Signature = r.U32();
    DiskNumber = r.U16();
    StartDiskNumber = r.U16();
    EntriesOnDisk = r.U16();
    TotalEntries = r.U16();
    DirectorySize = r.U32();
    DirectoryOffset = r.U32();
    const std::uint16_t commentLength = r.U16();
    ZipfileComment.assign(commentLength, '\0');
    if (commentLength) stream.ReadBuffer(ZipfileComment.data(), commentLength);
}

void TAbZipLocalFileHeader::LoadFromStream(TStream& stream)
{
    std::uint8_t fixed[kFixedSize];
    stream.ReadBuffer(fixed, kFixedSize);
    TAbByteReader r(fixed, kFixedSize);
    Signature = r.U32();
    VersionNeededToExtract = r.U16();
    GeneralPurposeBitFlag = r.U16();
    CompressionMethod = r.U16();
    LastModFileTime = r.U16();
    LastModFileDate = r.U16();
    CRC32 = r.U32();
    CompressedSize = r.U32();
    UncompressedSize = r.U32();
    const std::uint16_t nameLength = r.U16();
    const std::uint16_t extraLength = r.U16();
    if (Signature != kZipLocalHeaderSignature) throw EAbZipInvalid();
    FileName.assign(nameLength, '\0');
    if (nameLength) stream.ReadBuffer(FileName.data(), nameLength);
    ExtraField.assign(extraLength, '\0');
    if (extraLength) stream.ReadBuffer(ExtraField.data(), extraLength);
}

void TAbZipDataDescriptor::LoadFromStream(TStream& stream)
{
    std::uint8_t b[12];
    stream.ReadBuffer(b, 4);
    std::size_t have = 4;
    if (TAbByteReader(b, 4).U32() == kZipSplitMarkerSignature) have = 0;  // the signature is optional
    stream.ReadBuffer(b + have, static_cast<std::int64_t>(12 - have));
    TAbByteReader r(b, 12);
    CRC32 = r.U32();
    CompressedSize = r.U32();
    UncompressedSize = r.U32();
}

// Extra field: blocks of id (2), data length (2), data.
bool FindExtraBlock(std::string_view extra, std::uint16_t id, std::string_view& data)
{
    TAbByteReader r(extra);
    while (r.Has(4)) {
        const std::uint16_t blockId = r.U16();
        const std::uint16_t length = r.U16();
        if (!r.Has(length)) return false;
        const std::string_view block = r.Bytes(length);
        if (blockId == id) {
            data = block;
            return true;
        }
    }
    return false;
}

// ---- names ----

bool AbLooksLikeUtf8(std::string_view raw)
{
    for (std::size_t i = 0; i < raw.size();) {
        const auto b = static_cast<unsigned char>(raw[i]);
        std::size_t follow;
        if (b < 0x80) follow = 0;
        else if (b >= 0xC2 && b <= 0xDF) follow = 1;
        else if (b >= 0xE0 && b <= 0xEF) follow = 2;
        else if (b >= 0xF0 && b <= 0xF4) follow = 3;
        else return false;
        if (i + follow >= raw.size() + (follow ? 0 : 1)) return false;
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto c = static_cast<unsigned char>(raw[i + k]);
            if (c < 0x80 || c > 0xBF) return false;
        }
        i += follow + 1;
    }
    return true;
}

namespace {

bool HasHighByte(std::string_view raw)
{
    return std::any_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Our inner text is valid UTF-8: anything the loose test let through that is not (overlongs,
// surrogates, stray bytes under flag bit 11) becomes U+FFFD per offending byte.
std::string SanitizeUtf8(std::string_view raw)
{
    if (IsValidUtf8(raw)) return std::string(raw);
    std::string out;
    for (std::size_t i = 0; i < raw.size();) {
        const auto b = static_cast<unsigned char>(raw[i]);
        std::size_t len = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
        if (len && i + len <= raw.size() && IsValidUtf8(raw.substr(i, len))) {
            out.append(raw.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

}  // namespace

// Info-ZIP Unicode path block 0x7075: version (1) = 1, CRC-32 of the raw name (4), UTF-8 name.
// "NUCX" block 0x554E: "NUCX" (4), character count (2), reserved (2), UTF-16LE name.
std::string AbDecodeZipName(std::string_view raw, std::uint16_t flags, std::uint8_t hostOS, std::string_view extra)
{
    const bool high = HasHighByte(raw);
    if ((flags & 0x0800) || (high && AbLooksLikeUtf8(raw))) return SanitizeUtf8(raw);
    std::string_view data;
    if (FindExtraBlock(extra, 0x7075, data) && data.size() > 6 && static_cast<unsigned char>(data[0]) == 1) {
        TAbByteReader r(data.substr(1, 4));
        if (r.U32() == Crc32(raw)) return SanitizeUtf8(data.substr(5));
    }
    if (FindExtraBlock(extra, 0x554E, data) && data.size() > 10 && data.substr(0, 4) == "NUCX") {
        TAbByteReader r(data.substr(4, 2));
        const std::size_t units = r.U16();
        if (data.size() == units * 2 + 8) return Utf16LeBytesToUtf8(data.substr(8, units * 2));
    }
    if (!high) return std::string(raw);
    // The ANSI page (1252) and the OEM page (850) differ, so the host decides.
    if (hostOS != kHostMsDos && !LooksLikeOemName(raw)) return Win1252ToUtf8(raw);
    return Oem850ToUtf8(raw);
}

void TAbZipItem::ParseFixed(const std::uint8_t* p, std::uint16_t& nameLength, std::uint16_t& extraLength,
                            std::uint16_t& commentLength)
{
    TAbByteReader r(p, kFixedSize);
    if (r.U32() != kZipCentralEntrySignature) throw EAbZipInvalid();
    VersionMadeBy = r.U16();
    VersionNeededToExtract = r.U16();
    GeneralPurposeBitFlag = r.U16();
    CompressionMethod = r.U16();
    LastModFileTime = r.U16();
    LastModFileDate = r.U16();
    CRC32 = r.U32();
    CompressedSize = r.U32();
    UncompressedSize = r.U32();
    nameLength = r.U16();
    extraLength = r.U16();
    commentLength = r.U16();
    DiskNumberStart = r.U16();
    InternalFileAttributes = r.U16();
    ExternalFileAttributes = r.U32();
    RelativeOffset = r.U32();
}

void TAbZipItem::DecodeName()
{
    FileName = AbDecodeZipName(RawFileName, GeneralPurposeBitFlag, HostOS(), ExtraField);
    DiskFileName = FileName;
    std::replace(DiskFileName.begin(), DiskFileName.end(), '\\', '/');
    IsEncrypted = (GeneralPurposeBitFlag & 1) != 0;
    IsDirectory = (ExternalFileAttributes & 0x10) != 0 ||
                  (!FileName.empty() && (FileName.back() == '/' || FileName.back() == '\\'));
}

// ---- end record search ----

namespace {

std::int64_t ReadUpTo(TStream& stream, std::uint8_t* buffer, std::int64_t count)
{
    std::int64_t got = 0;
    while (got < count) {
        const std::int64_t n = stream.Read(buffer + got, count - got);
        if (n <= 0) break;
        got += n;
    }
    return got;
}

}  // namespace

// The common case, an archive without comment, costs one 22-byte read. Otherwise windows are
// searched from the end backwards: 512 bytes first, each next window doubling up to 64 KiB and
// overlapping the previous one by 22 bytes so that no record straddles a window edge unseen.
// A signature counts only when its comment length fits in what follows the record.
std::int64_t FindCentralDirectoryTail(TStream& stream)
{
    constexpr std::int64_t kRecord = static_cast<std::int64_t>(TAbZipEndRecord::kFixedSize);
    const std::int64_t size = stream.Size();
    if (size >= kRecord) {
        std::uint8_t tail[kRecord];
        stream.SetPosition(size - kRecord);
        if (ReadUpTo(stream, tail, kRecord) == kRecord && LoadLE32(tail) == kZipEndRecordSignature && LoadLE16(tail + 20) == 0) {
            stream.SetPosition(size - kRecord);
            return size - kRecord;
        }
    }
    std::vector<std::uint8_t> window(65536);
    std::int64_t windowSize = 512;
    std::int64_t windowEnd = size;
    for (;;) {
        const std::int64_t start = std::max<std::int64_t>(0, windowEnd - windowSize);
        stream.SetPosition(start);
        const std::int64_t got = ReadUpTo(stream, window.data(), windowEnd - start);
        if (got < kRecord) return -1;
        for (std::int64_t i = got - kRecord; i >= 0; --i) {
            const std::uint8_t* p = window.data() + i;
            if (p[0] != 'P' || LoadLE32(p) != kZipEndRecordSignature) continue;
            if (LoadLE16(p + 20) <= size - (start + i + kRecord)) {
                stream.SetPosition(start + i);
                return start + i;
            }
        }
        if (start == 0) return -1;
        windowEnd = start + kRecord;
        windowSize = std::min<std::int64_t>(windowSize * 2, 65536);
    }
}

TAbArchiveType VerifyZip(TStream& stream)
{
    const std::int64_t saved = stream.Position();
    TAbArchiveType result = atUnknown;
    try {
        std::uint8_t head[4];
        stream.SetPosition(0);
        if (ReadUpTo(stream, head, 4) == 4 && LoadLE32(head) == kZipSplitMarkerSignature) {
            result = atSpannedZip;
        } else if (FindCentralDirectoryTail(stream) >= 0) {
            TAbZipEndRecord footer;
            footer.LoadFromStream(stream);
            if (footer.Signature == kZipEndRecordSignature) result = footer.DiskNumber != 0 ? atSpannedZip : atZip;
        }
    } catch (const Exception&) {
        result = atUnknown;  // a read error means "not a zip"
    }
    stream.SetPosition(saved);
    return result;
}

TAbArchiveType VerifySelfExtracting(TStream& stream)
{
    const std::int64_t saved = stream.Position();
    std::uint8_t head[4] = {};
    std::int64_t got = 0;
    try {
        stream.SetPosition(0);
        got = ReadUpTo(stream, head, 4);
    } catch (const Exception&) {
        got = 0;
    }
    stream.SetPosition(saved);
    const bool isMz = got >= 2 && head[0] == 'M' && head[1] == 'Z';
    const bool isElf = got == 4 && head[0] == 0x7F && head[1] == 'E' && head[2] == 'L' && head[3] == 'F';
    if ((isMz || isElf) && VerifyZip(stream) == atZip) return atSelfExtZip;
    return atUnknown;
}

// ---- archive ----

namespace {

std::string ProgramFolder()
{
    const std::string path = ExecutablePath();
    const auto slash = path.rfind(kPathDelimiter);
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool IsDirectoryPath(const std::string& path) { return IsFolderPath(path); }

bool IsDelimiter(char c) { return c == '/' || c == kPathDelimiter; }

// Sequential reads through a fixed buffer, for the many small records of a central directory.
class TBufferedReader {
public:
    TBufferedReader(TStream& stream, std::int64_t position) : FStream(stream), FPosition(position)
    {
        FStream.SetPosition(position);
    }
    std::int64_t Position() const { return FPosition; }
    void Read(void* out, std::size_t count)
    {
        auto* dst = static_cast<std::uint8_t*>(out);
        while (count) {
            if (FNext == FEnd) {
                const std::int64_t n = FStream.Read(FBuffer, sizeof FBuffer);
                if (n <= 0) throw EReadError("Stream read error");
                FNext = 0;
                FEnd = static_cast<std::size_t>(n);
            }
            const std::size_t n = std::min(count, FEnd - FNext);
            std::memcpy(dst, FBuffer + FNext, n);
            FNext += n;
            dst += n;
            count -= n;
            FPosition += static_cast<std::int64_t>(n);
        }
    }
    void ReadString(std::string& out, std::size_t count)
    {
        out.assign(count, '\0');
        if (count) Read(out.data(), count);
    }

private:
    TStream& FStream;
    std::int64_t FPosition;
    std::uint8_t FBuffer[65536];
    std::size_t FNext = 0;
    std::size_t FEnd = 0;
};

}  // namespace

TAbArchive::TAbArchive(const std::string& fileName, std::unique_ptr<TStream> stream)
    : FArchiveName(fileName), FStream(std::move(stream)), FBaseDirectory(ProgramFolder())
{
}

TAbArchive::~TAbArchive() = default;

void TAbArchive::SetBaseDirectory(const std::string& value)
{
    std::string dir = value;
    if (dir.size() > 1 && IsDelimiter(dir.back())) dir.pop_back();
    if (!dir.empty() && !IsDirectoryPath(dir)) throw EAbNoSuchDirectory();
    FBaseDirectory = dir;
}

void TAbArchive::DoArchiveProgress(int progress, bool& abort)
{
    abort = false;
    if (OnArchiveProgress) OnArchiveProgress(*this, progress, abort);
}

void TAbArchive::ReportFailure(TAbArchiveItem& item, TAbProcessType type, TAbErrorClass errorClass, int code)
{
    item.Action = aaFailed;
    if (OnProcessItemFailure) OnProcessItemFailure(*this, item, type, errorClass, code);
}

TAbZipArchive::TAbZipArchive(const std::string& fileName, std::unique_ptr<TStream> stream)
    : TAbArchive(fileName, std::move(stream))
{
}

TAbZipArchive::~TAbZipArchive() = default;

TAbInflater& TAbZipArchive::Inflater()
{
    if (!FInflater) FInflater = std::make_unique<TAbInflater>();
    return *FInflater;
}

std::vector<std::uint8_t>& TAbZipArchive::CopyBuffer()
{
    if (FCopyBuffer.empty()) FCopyBuffer.resize(256 * 1024);
    return FCopyBuffer;
}

void TAbZipArchive::Load()
{
    FItems.clear();
    TStream& stream = *FStream;
    if (stream.Size() == 0) {
        FIsDirty = false;
        FStatus = asIdle;
        return;
    }
    std::uint8_t head[4];
    stream.SetPosition(0);
    stream.ReadBuffer(head, 4);
    IsExecutable = head[0] == 'M' && head[1] == 'Z';

    // A split-set marker on a removable drive would make us ask for the last disk; there are no
    // removable drives here, so every archive must carry its end record.
    const std::int64_t tail = FindCentralDirectoryTail(stream);
    if (tail < 0) throw EAbZipInvalid();
    Footer.LoadFromStream(stream);
    if (Footer.Signature != kZipEndRecordSignature) throw EAbZipInvalid();
    CurrentDisk = Footer.DiskNumber;
    Spanned = Footer.DiskNumber != 0;
    if (Footer.StartDiskNumber != CurrentDisk) {
        // The directory starts on another disk: ask for it. Unanswered means abort; an answer to
        // go on reads on from this same file, the only disk there is.
        bool abort = true;
        if (OnRequestNthDisk) {
            abort = false;
            OnRequestNthDisk(*this, Footer.StartDiskNumber + 1, abort);
        }
        if (abort) throw EAbUserAbort();
    }

    // A directory that would start after its own end record, or an end record that announces
    // entries where none can be read, marks a damaged archive; loading it as empty would let a
    // broken package pass as one with nothing in it.
    if (Footer.DirectoryOffset > tail || (Footer.DirectoryOffset == tail && Footer.TotalEntries > 0))
        throw EAbZipInvalid();
    TBufferedReader reader(stream, Footer.DirectoryOffset);
    const int total = Footer.TotalEntries;
    std::uint32_t stubSize = UINT32_MAX;
    int n = 0;
    while (reader.Position() < tail) {
        // Every record must lie whole between here and the end record: lengths that reach into
        // the end record or past the file would read its bytes (or nothing) as a name.
        auto item = std::make_unique<TAbZipItem>();
        std::uint8_t fixed[TAbZipItem::kFixedSize];
        if (tail - reader.Position() < static_cast<std::int64_t>(sizeof fixed)) throw EAbZipInvalid();
        reader.Read(fixed, sizeof fixed);
        std::uint16_t nameLength, extraLength, commentLength;
        item->ParseFixed(fixed, nameLength, extraLength, commentLength);
        if (tail - reader.Position() < std::int64_t{nameLength} + extraLength + commentLength) throw EAbZipInvalid();
        reader.ReadString(item->RawFileName, nameLength);
        reader.ReadString(item->ExtraField, extraLength);
        reader.ReadString(item->FileComment, commentLength);
        item->DecodeName();
        if (IsExecutable) stubSize = std::min(stubSize, item->RelativeOffset);
        FItems.push_back(std::move(item));
        ++n;
        if (total > 0) {
            bool abort = false;
            DoArchiveProgress(static_cast<int>(static_cast<std::int64_t>(n) * 100 / total), abort);
            if (abort) {
                FStatus = asInvalid;
                throw EAbUserAbort();
            }
        }
    }
    if (IsExecutable && stubSize != UINT32_MAX) StubSize = stubSize;
    RefuseOverlappingEntries();
    bool abort = false;
    DoArchiveProgress(100, abort);
    FIsDirty = false;
    FStatus = asIdle;
    if (OnLoad) OnLoad(*this);
}

// An entry occupies its local header (30 bytes, name and extra field as the local header gives
// their lengths) and its compressed data right after. No two entries may share a byte: an entry
// whose data holds other entries' headers, or several central entries naming one local header,
// would let a small archive unpack into gigabytes. A local header that cannot be read counts
// for its 30 bytes; extracting that entry fails on its own.
void TAbZipArchive::RefuseOverlappingEntries()
{
    struct TSpan {
        std::int64_t Start, End;
    };
    std::vector<TSpan> spans;
    spans.reserve(FItems.size());
    TStream& stream = *FStream;
    const std::int64_t size = stream.Size();
    for (int i = 0; i < Count(); ++i) {
        const TAbZipItem& item = ZipItem(i);
        const std::int64_t start = item.RelativeOffset;
        std::int64_t end = start + static_cast<std::int64_t>(TAbZipLocalFileHeader::kFixedSize);
        if (end > size) continue;  // no header there: that entry fails when extracted
        std::uint8_t fixed[TAbZipLocalFileHeader::kFixedSize];
        stream.SetPosition(start);
        stream.ReadBuffer(fixed, sizeof fixed);
        TAbByteReader r(fixed, sizeof fixed);
        if (r.U32() == kZipLocalHeaderSignature) {
            TAbByteReader lengths(fixed + 26, 4);
            const std::uint16_t nameLength = lengths.U16();
            const std::uint16_t extraLength = lengths.U16();
            end += std::int64_t{nameLength} + extraLength + item.CompressedSize;
        }
        spans.push_back({start, end});
    }
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.Start < b.Start; });
    std::int64_t reached = 0;
    for (const TSpan& span : spans) {
        if (span.Start < reached) throw EAbZipOverlappingEntries();
        reached = span.End;
    }
}

// ---- extraction loop ----

namespace {

// A name segment that Windows does not take as it stands: a device name (CON, PRN, AUX, NUL,
// COM0-9, LPT0-9, CONIN$, CONOUT$), in any case and with any extension, which opens the device
// instead of a file; or a name ending in a dot or a space, which Windows strips, so that
// "ZUDedu.exe." would land on "ZUDedu.exe". Refused on both systems: a package is made for
// Windows, and is judged the same wherever it is unpacked.
bool IsWindowsAlias(std::string_view segment)
{
    if (segment.empty() || segment == ".") return false;
    if (segment.back() == '.' || segment.back() == ' ') return true;
    const std::string_view base = TrimBlanksRight(segment.substr(0, segment.find('.')));
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
        if (SameTextAscii(base, device)) return true;
    return base.size() == 4 && (SameTextAscii(base.substr(0, 3), "COM") || SameTextAscii(base.substr(0, 3), "LPT")) &&
           base[3] >= '0' && base[3] <= '9';
}

// Names that must not be written: empty, absolute, with a drive or stream colon, with a ".."
// segment, with a segment Windows would take for another name, or with a NUL byte. Separators
// are "/" here (DiskFileName already turned "\" into "/").
bool IsConfinedName(const std::string& name)
{
    if (name.empty() || name.front() == '/') return false;
    if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto slash = name.find('/', start);
        const std::size_t end = slash == std::string::npos ? name.size() : slash;
        const std::string_view segment = std::string_view(name).substr(start, end - start);
        if (segment == ".." || IsWindowsAlias(segment)) return false;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// Walks the folders of name below the base directory (root: "" or ending in "/"), and for a
// folder entry the folder itself: a level that is a link already in the tree (on Windows any
// reparse point: symbolic link, junction, mount point) would carry this entry, and every later
// one beneath it, outside the base directory.
void RefuseLinksOnTheWay(const std::string& root, const std::string& name, bool includeLast)
{
    for (std::size_t slash = name.find('/');; slash = name.find('/', slash + 1)) {
        if (slash == std::string::npos && !includeLast) return;
        const std::string level = root + name.substr(0, slash);
        if (PathKind(level) == TPathKind::Link) throw EAbUnsafeEntryName();
        if (slash == std::string::npos) return;
    }
}

}  // namespace

bool TAbArchive::FixName(TAbArchiveItem& item, std::string& useName)
{
    const bool restorePath = (ExtractOptions & eoRestorePath) != 0;
    const bool createDirs = (ExtractOptions & eoCreateDirs) != 0;
    if (item.IsDirectory && !(restorePath && createDirs)) return false;
    std::string name = item.DiskFileName;
    if (item.IsDirectory && !name.empty() && name.back() == '/') name.pop_back();
    if (!restorePath) {
        const auto slash = name.rfind('/');
        if (slash != std::string::npos) name.erase(0, slash + 1);
    }
    if (!IsConfinedName(name)) throw EAbUnsafeEntryName();
    const std::string root =
        FBaseDirectory.empty() ? std::string() : FBaseDirectory + (IsDelimiter(FBaseDirectory.back()) ? "" : "/");
    RefuseLinksOnTheWay(root, name, item.IsDirectory);
    std::string target = root + name;

    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash);
    if (!folder.empty() && !IsDirectoryPath(folder)) {
        if (!createDirs) throw EAbNoSuchDirectory();
        AbCreateDirectories(folder);
    }
    if (!item.IsDirectory) {
        if (PathKind(target) != TPathKind::Missing) {
            bool confirm = true;
            if (OnConfirmOverwrite) OnConfirmOverwrite(target, confirm);
            if (!confirm) return false;
        }
    }
    useName = target;
    return true;
}

void TAbArchive::ExtractAt(int index, const std::string& newName)
{
    if (FStatus == asInvalid) throw EAbNoArchive();
    TAbArchiveItem& item = Item(index);
    bool confirm = true;
    if (OnConfirmProcessItem) OnConfirmProcessItem(*this, item, ptExtract, confirm);
    if (!confirm) return;
    try {
        std::string useName = newName;
        if (useName.empty() && !FixName(item, useName)) return;
        ExtractItemAt(index, useName);
    } catch (const EAbException& e) {
        ReportFailure(item, ptExtract, ecArchive, e.ErrorCode);
    } catch (const EInOutError& e) {
        ReportFailure(item, ptExtract, ecInOutError, e.ErrorCode);
    } catch (const EFCreateError&) {
        ReportFailure(item, ptExtract, ecFileCreateError, 0);
    } catch (const EFOpenError&) {
        ReportFailure(item, ptExtract, ecFileOpenError, 0);
    } catch (const EFilerError&) {
        ReportFailure(item, ptExtract, ecFilerError, 0);
    } catch (const std::exception&) {
        ReportFailure(item, ptExtract, ecOther, 0);
    }
}

void TAbArchive::ExtractFiles(const std::string& mask, const std::string& exclusionMask)
{
    if (FStatus == asInvalid) throw EAbNoArchive();
    FStatus = asBusy;
    FPendingFolderModes.clear();
    const int count = Count();
    try {
        for (int i = 0; i < count; ++i) {
            TAbArchiveItem& item = Item(i);
            const bool selected = AbMaskListMatch(mask, item.FileName, item.IsDirectory) &&
                                  !AbMaskListMatch(exclusionMask, item.FileName, item.IsDirectory);
            if (selected && (!item.IsDirectory || (ExtractOptions & eoCreateDirs))) ExtractAt(i);
            std::int64_t visited = i + 1, all = count;
            if (all > 16384000) {
                visited = (visited + 128) / 256;
                all = (all + 128) / 256;
            }
            bool abort = false;
            DoArchiveProgress(static_cast<int>(visited * 100 / all), abort);
            if (abort) throw EAbUserAbort();
        }
    } catch (...) {
        if (FStatus == asBusy) FStatus = asIdle;
        throw;
    }
    // Folder modes last, deepest first, once nothing more is written into them.
    for (auto it = FPendingFolderModes.rbegin(); it != FPendingFolderModes.rend(); ++it)
        SetFileMode(it->first, it->second);
    FPendingFolderModes.clear();
    bool abort = false;
    DoArchiveProgress(100, abort);
    if (FStatus == asBusy) FStatus = asIdle;
}
