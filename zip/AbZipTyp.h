#pragma once
// ZIP records, archive items and the archive object: recognising a zip by its content, locating
// the end-of-central-directory record, reading the central directory into items, and running
// the extraction loop over the items (one entry's extraction lives in AbUnzPrc).
//
// All multi-byte fields are little-endian. There is no ZIP64 support: sizes and offsets are
// 32-bit, entry counts 16-bit.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ArchiveErrors.h"
#include "base/Stream.h"

enum TAbArchiveType {
    atUnknown,
    atZip,
    atSpannedZip,
    atSelfExtZip,
    atTar,
    atGzip,
    atGzippedTar,
    atCab,
    atBzip2,
    atBzippedTar
};

enum TAbArchiveStatus { asInvalid, asIdle, asBusy };

// Extract options form a set: combine with |.
enum TAbExtractOption : unsigned { eoCreateDirs = 1u << 0, eoRestorePath = 1u << 1 };
using TAbExtractOptions = unsigned;

enum TAbProcessType { ptAdd, ptDelete, ptExtract, ptFreshen, ptMove, ptReplace, ptFoundUnhandled };

// How a failed item is classified: archive-layer errors carry their ErrorCode, I/O errors their
// error number, the others code 0.
enum TAbErrorClass { ecArchive, ecInOutError, ecFilerError, ecFileCreateError, ecFileOpenError, ecCabError, ecOther };

enum TAbArchiveAction { aaNone, aaFailed };

// Host system in the high byte of "version made by".
enum : std::uint8_t { kHostMsDos = 0, kHostUnix = 3 };

// Signatures ("PK" followed by two bytes), as read little-endian.
constexpr std::uint32_t kZipLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kZipCentralEntrySignature = 0x02014B50;
constexpr std::uint32_t kZipEndRecordSignature = 0x06054B50;
constexpr std::uint32_t kZipSplitMarkerSignature = 0x08074B50;  // also the data descriptor's

// End of central directory record:
//   offset size field
//        0    4 signature "PK" 05 06
//        4    2 number of this disk
//        6    2 disk where the central directory starts
//        8    2 entries on this disk
//       10    2 total entries
//       12    4 central directory size
//       16    4 central directory offset
//       20    2 comment length n
//       22    n comment
struct TAbZipEndRecord {
    static constexpr std::size_t kFixedSize = 22;
    std::uint32_t Signature = 0;
    std::uint16_t DiskNumber = 0;
    std::uint16_t StartDiskNumber = 0;
    std::uint16_t EntriesOnDisk = 0;
    std::uint16_t TotalEntries = 0;
    std::uint32_t DirectorySize = 0;
    std::uint32_t DirectoryOffset = 0;
    std::string ZipfileComment;

    // Reads the record at the stream's position; EReadError when the file ends inside it.
    void LoadFromStream(TStream& stream);
};

// Local file header:
//   offset size field
//        0    4 signature "PK" 03 04
//        4    2 version needed to extract
//        6    2 general purpose flags
//        8    2 compression method
//       10    2 last modification time (DOS)
//       12    2 last modification date (DOS)
//       14    4 CRC-32
//       18    4 compressed size
//       22    4 uncompressed size
//       26    2 name length n
//       28    2 extra field length m
//       30    n name, then m extra field bytes
struct TAbZipLocalFileHeader {
    static constexpr std::size_t kFixedSize = 30;
    std::uint32_t Signature = 0;
    std::uint16_t VersionNeededToExtract = 0;
    std::uint16_t GeneralPurposeBitFlag = 0;
    std::uint16_t CompressionMethod = 0;
    std::uint16_t LastModFileTime = 0;
    std::uint16_t LastModFileDate = 0;
    std::uint32_t CRC32 = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::string FileName;    // raw bytes
    std::string ExtraField;  // raw bytes

    void LoadFromStream(TStream& stream);
};

// Data descriptor (after the data when flag bit 3 is set): an optional signature "PK" 07 08,
// then CRC-32, compressed size and uncompressed size, 4 bytes each.
struct TAbZipDataDescriptor {
    std::uint32_t CRC32 = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;

    void LoadFromStream(TStream& stream);
};

// Finds an extra-field block by id; returns false when absent or when the field is malformed
// before reaching it.
bool FindExtraBlock(std::string_view extra, std::uint16_t id, std::string_view& data);

class TAbArchiveItem {
public:
    virtual ~TAbArchiveItem() = default;

    std::string FileName;       // decoded name, UTF-8, as stored ("/" separators)
    std::string DiskFileName;   // FileName with "\" and "/" both turned into the platform's "/"
    bool IsEncrypted = false;
    bool IsDirectory = false;
    TAbArchiveAction Action = aaNone;
    bool Tagged = false;
};

// Central directory entry:
//   offset size field
//        0    4 signature "PK" 01 02
//        4    2 version made by (high byte = host system)
//        6    2 version needed to extract
//        8    2 general purpose flags (bit 0 encrypted, bit 3 data descriptor, bit 11 UTF-8 name)
//       10    2 compression method
//       12    2 last modification time (DOS)
//       14    2 last modification date (DOS)
//       16    4 CRC-32
//       20    4 compressed size
//       24    4 uncompressed size
//       28    2 name length n
//       30    2 extra field length m
//       32    2 comment length k
//       34    2 disk number start
//       36    2 internal attributes
//       38    4 external attributes
//       42    4 relative offset of the local header
//       46      name (n), extra field (m), comment (k)
class TAbZipItem : public TAbArchiveItem {
public:
    static constexpr std::size_t kFixedSize = 46;

    std::uint16_t VersionMadeBy = 0;
    std::uint16_t VersionNeededToExtract = 0;
    std::uint16_t GeneralPurposeBitFlag = 0;
    std::uint16_t CompressionMethod = 0;
    std::uint16_t LastModFileTime = 0;
    std::uint16_t LastModFileDate = 0;
    std::uint32_t CRC32 = 0;
    std::uint32_t CompressedSize = 0;
    std::uint32_t UncompressedSize = 0;
    std::uint16_t DiskNumberStart = 0;
    std::uint16_t InternalFileAttributes = 0;
    std::uint32_t ExternalFileAttributes = 0;
    std::uint32_t RelativeOffset = 0;
    std::string RawFileName;
    std::string ExtraField;
    std::string FileComment;

    std::uint8_t HostOS() const { return static_cast<std::uint8_t>(VersionMadeBy >> 8); }

    // Parses the 46-byte fixed part; returns the three variable lengths. Raises EAbZipInvalid on a
    // wrong signature.
    void ParseFixed(const std::uint8_t* p, std::uint16_t& nameLength, std::uint16_t& extraLength,
                    std::uint16_t& commentLength);
    // Decodes RawFileName (name rules below) and derives DiskFileName and IsDirectory.
    void DecodeName();
};

// Name decoding, first rule that applies:
//  1. flag bit 11, or well-formed UTF-8 holding a byte >= 0x80: UTF-8;
//  2. Info-ZIP Unicode path block 0x7075 whose CRC matches the raw name: its UTF-8 text;
//  3. "NUCX" block 0x554E: its UTF-16 text;
//  4. Windows-1252 when made on a non-DOS host and the bytes do not look like OEM text,
//     else the OEM code page (850).
std::string AbDecodeZipName(std::string_view raw, std::uint16_t flags, std::uint8_t hostOS, std::string_view extra);
// The loose UTF-8 test of rule 1: lead bytes C2..DF, E0..EF, F0..F4 with 1, 2, 3 continuation bytes.
bool AbLooksLikeUtf8(std::string_view raw);

class TAbArchive;

// Event hooks of the archive object; the component points them at its own handlers.
using TAbArchiveProgressEvent = std::function<void(TAbArchive& sender, int progress, bool& abort)>;
using TAbArchiveItemProgressEvent =
    std::function<void(TAbArchive& sender, TAbArchiveItem& item, int progress, bool& abort)>;
using TAbArchiveItemConfirmEvent =
    std::function<void(TAbArchive& sender, TAbArchiveItem& item, TAbProcessType processType, bool& confirm)>;
using TAbArchiveItemFailureEvent = std::function<void(TAbArchive& sender, TAbArchiveItem& item,
                                                      TAbProcessType processType, TAbErrorClass errorClass,
                                                      int errorCode)>;
using TAbConfirmOverwriteEvent = std::function<void(std::string& name, bool& confirm)>;
// Asked for a password; leaving it empty means "no password". To abort, raise EAbUserAbort.
using TAbNeedPasswordEvent = std::function<void(TAbArchive& sender, std::string& newPassword)>;
using TAbRequestDiskEvent = std::function<void(TAbArchive& sender, int diskNumber, bool& abort)>;
using TAbArchiveEvent = std::function<void(TAbArchive& sender)>;

// Archive base: settings, status, items and the extraction loop.
class TAbArchive {
public:
    TAbArchive(const std::string& fileName, std::unique_ptr<TStream> stream);
    virtual ~TAbArchive();
    TAbArchive(const TAbArchive&) = delete;
    TAbArchive& operator=(const TAbArchive&) = delete;

    virtual void Load() = 0;

    const std::string& ArchiveName() const { return FArchiveName; }
    TStream& Stream() { return *FStream; }
    int Count() const { return static_cast<int>(FItems.size()); }
    TAbArchiveItem& Item(int index) { return *FItems.at(static_cast<std::size_t>(index)); }
    TAbArchiveStatus Status() const { return FStatus; }
    void SetStatus(TAbArchiveStatus status) { FStatus = status; }
    bool IsDirty() const { return FIsDirty; }

    const std::string& BaseDirectory() const { return FBaseDirectory; }
    // One trailing "/" is dropped (not from "/" itself); a non-empty value must name an existing
    // folder, else EAbNoSuchDirectory.
    void SetBaseDirectory(const std::string& value);

    // Extracts every entry that matches mask and not exclusionMask (see EntryMask.h).
    void ExtractFiles(const std::string& mask, const std::string& exclusionMask = "");
    // Extracts one entry to its target path (or to newName when not empty); failures are
    // reported through OnProcessItemFailure, not raised.
    void ExtractAt(int index, const std::string& newName = "");
    // Remembers a folder's mode to set when the current ExtractFiles run ends.
    void DeferFolderMode(const std::string& path, unsigned mode) { FPendingFolderModes.emplace_back(path, mode); }

    TAbExtractOptions ExtractOptions = eoCreateDirs;
    std::string Password;
    int PasswordRetries = 3;
    std::string TempDirectory;

    TAbArchiveProgressEvent OnArchiveProgress;
    TAbArchiveItemProgressEvent OnArchiveItemProgress;
    TAbArchiveItemConfirmEvent OnConfirmProcessItem;
    TAbArchiveItemFailureEvent OnProcessItemFailure;
    TAbConfirmOverwriteEvent OnConfirmOverwrite;
    TAbNeedPasswordEvent OnNeedPassword;
    TAbRequestDiskEvent OnRequestNthDisk;
    TAbArchiveEvent OnLoad;

protected:
    // Extracts the item to the prepared target path (steps below the loop); raises on failure.
    virtual void ExtractItemAt(int index, const std::string& useName) = 0;
    // Computes the target path; false skips the item. Raises EAbUnsafeEntryName for names that
    // would land outside BaseDirectory.
    bool FixName(TAbArchiveItem& item, std::string& useName);
    void DoArchiveProgress(int progress, bool& abort);
    void ReportFailure(TAbArchiveItem& item, TAbProcessType type, TAbErrorClass errorClass, int code);

    std::string FArchiveName;
    std::unique_ptr<TStream> FStream;
    std::vector<std::unique_ptr<TAbArchiveItem>> FItems;
    TAbArchiveStatus FStatus = asInvalid;
    bool FIsDirty = false;
    std::string FBaseDirectory;
    // Folders made from directory entries in the current ExtractFiles run, with the Unix mode to
    // give them once everything inside is written (a read-only folder would refuse its files).
    std::vector<std::pair<std::string, unsigned>> FPendingFolderModes;
};

class TAbInflater;

class TAbZipArchive : public TAbArchive {
public:
    TAbZipArchive(const std::string& fileName, std::unique_ptr<TStream> stream);
    ~TAbZipArchive() override;

    void Load() override;

    TAbZipItem& ZipItem(int index) { return static_cast<TAbZipItem&>(Item(index)); }

    TAbZipEndRecord Footer;
    int CurrentDisk = 0;
    bool Spanned = false;
    bool IsExecutable = false;
    std::uint32_t StubSize = 0;

    // Reused per entry, so many small entries cost no fresh buffers.
    TAbInflater& Inflater();
    std::vector<std::uint8_t>& CopyBuffer();

    // The archive-level hook for a CRC mismatch: reported as a failure (code 19) and the entry kept.
    bool HasFailureHandler() const { return static_cast<bool>(OnProcessItemFailure); }
    void ReportCrcFailure(TAbZipItem& item) { ReportFailure(item, ptExtract, ecArchive, 19); }

protected:
    void ExtractItemAt(int index, const std::string& useName) override;

private:
    // Raises EAbZipOverlappingEntries when two entries' local headers or data share bytes.
    void RefuseOverlappingEntries();

    std::unique_ptr<TAbInflater> FInflater;
    std::vector<std::uint8_t> FCopyBuffer;
};

// Searches backwards for the end-of-central-directory record (see the .cpp for the window rule).
// Returns its position, the stream left there, or -1 when there is none.
std::int64_t FindCentralDirectoryTail(TStream& stream);

// Content checks for the zip kinds; the stream position is restored.
TAbArchiveType VerifyZip(TStream& stream);
TAbArchiveType VerifySelfExtracting(TStream& stream);
