#pragma once
// The update manifest "UPDATEQZ.txt": lines of the form key "|" value; the key "VE" names the
// VID of the newest update, e.g. "VE|1710".
//
//   line   = *blank key "|" value *blank      (surrounding spaces and control characters dropped)
//   key    = everything before the first "|" (not trimmed again: "VE |1" is not a VE line)
//   value  = everything after it, trimmed    ("VE|17|10" names 17|10)
//
// The last VE line wins. Blank lines are skipped. A value that could leave the temporary folder
// or split the package request (see IsAcceptableVid) makes its line name no VID.
#include <string>
#include <string_view>
#include <vector>

// The manifest's name, on a server and beside the program.
inline constexpr const char* ManifestName = "UPDATEQZ.txt";

// Removes leading and trailing characters up to U+0020 (spaces and control characters).
std::string TrimText(std::string_view text);

// Whether a VID from a manifest may be used: it becomes part of the package URL, of the temporary
// file's name and of folder names. Refused: a path delimiter ("/" or "\"), the names "." and "..",
// control characters, spaces and anything outside printable ASCII. The empty VID is accepted.
bool IsAcceptableVid(std::string_view vid);

struct TManifestVid {
    bool Found = false;  // at least one acceptable VE line
    std::string VID;     // the last one's value
};

// Scans manifest lines (already decoded and split).
TManifestVid ParseManifestLines(const std::vector<std::string>& lines);

// Decodes a manifest's bytes (byte-order mark: UTF-8, UTF-16 LE/BE; otherwise Windows-1252),
// splits the lines at CR LF, LF or CR and scans them.
TManifestVid ParseManifestBytes(std::string_view bytes);
