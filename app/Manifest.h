#pragma once
// The update manifest "UPDATEQZ.txt": lines of the form key "|" value; the key "VE" names the
// VID of the newest update, e.g. "VE|1710".
//
//   line   = *blank key "|" value *blank      (surrounding spaces and control characters dropped)
//   key    = everything before the first "|" (not trimmed again: "VE |1" is not a VE line)
//   value  = everything after it, trimmed    ("VE|17|10" names 17|10)
//
// An optional line "SHA256|<64 hexadecimal digits>" gives the SHA-256 of the package file; the
// package must match it before anything is unpacked. Older programs ignore the key.
//
// The last VE (and SHA256) line wins. Blank lines are skipped. A value that could leave the temporary folder
// or split the package request (see IsAcceptableVid) makes its line name no VID.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Stream.h"

// The manifest's name, on a server and beside the program.
inline constexpr const char* ManifestName = "UPDATEQZ.txt";

// Removes leading and trailing characters up to U+0020 (spaces and control characters).
std::string TrimText(std::string_view text);

// Whether a VID from a manifest may be used: it becomes part of the package URL, of the temporary
// file's name and of folder names. Refused: a path delimiter ("/" or "\"), the names "." and "..",
// control characters, spaces and anything outside printable ASCII. The empty VID is accepted.
bool IsAcceptableVid(std::string_view vid);

// A manifest is a few lines of text. A body past this size is none, and a server that sends one
// without end must not fill the memory: its download fails like any other, and the next server
// is asked.
inline constexpr std::int64_t MaxManifestBytes = 1 << 20;

// The memory stream a manifest is downloaded into: it holds at most MaxManifestBytes. Writes
// stop there (WriteBuffer then raises EWriteError "Stream write error"), and so does SetSize.
class TManifestStream : public TMemoryStream {
public:
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    void SetSize(std::int64_t newSize) override;
};

struct TManifestVid {
    bool Found = false;  // at least one acceptable VE line
    std::string VID;     // the last one's value
    // The package's SHA-256 as the last SHA256 line gives it, in lower case; empty without one.
    std::string Sha256;
    // The last SHA256 line's value is not 64 hexadecimal digits: the package cannot be checked,
    // and a run must not go on as if the manifest had not asked for a check.
    bool Sha256Malformed = false;
};

// Whether a text is 64 hexadecimal digits (either case).
bool IsSha256Hex(std::string_view text);

// Scans manifest lines (already decoded and split).
TManifestVid ParseManifestLines(const std::vector<std::string>& lines);

// Decodes a manifest's bytes (byte-order mark: UTF-8, UTF-16 LE/BE; otherwise Windows-1252),
// splits the lines at CR LF, LF or CR and scans them.
TManifestVid ParseManifestBytes(std::string_view bytes);
