/*
 * Parses the update manifest and bounds the memory its download may take. TManifestStream caps
 * what is held at MaxManifestBytes: writes are cut short and growing past the cap raises.
 * ParseManifestLines trims each line, splits it at its first bar, and keeps the last acceptable VE
 * value and the last SHA256 line.
 */
#include "app/Manifest.h"

#include <algorithm>

#include "base/Text.h"
#include "base/TextFile.h"

std::int64_t TManifestStream::Write(const void* buffer, std::int64_t count) {
    // Room is clamped at zero when the position is already at or past the cap. At position
    // 1048570, a 100-byte write stores 6 and returns 6.
    const std::int64_t room = std::max<std::int64_t>(MaxManifestBytes - Position(), 0);
    return TMemoryStream::Write(buffer, std::min(count, room));
}

void TManifestStream::SetSize(std::int64_t newSize) {
    if (newSize > MaxManifestBytes) throw EWriteError("Stream write error");
    TMemoryStream::SetSize(newSize);
}

std::string TrimText(std::string_view text) { return std::string(TrimBlanks(text)); }

bool IsAcceptableVid(std::string_view vid) {
    // The empty VID passes, since the loop below never runs.
    if (vid == "." || vid == "..") return false;
    for (const char ch : vid) {
        const auto c = static_cast<unsigned char>(ch);
        // Printable ASCII without the space; no path delimiters of either platform.
        if (c <= 0x20 || c >= 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

bool IsSha256Hex(std::string_view text) {
    if (text.size() != 64) return false;
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

TManifestVid ParseManifestLines(const std::vector<std::string>& lines) {
    TManifestVid result;
    for (const std::string& raw : lines) {
        const std::string line = TrimText(raw);
        if (line.empty()) continue;
        const std::size_t bar = line.find('|');
        const std::string_view key = std::string_view(line).substr(0, bar);
        // A line without a bar has the whole line as key and an empty value, so a bare "VE" line
        // sets Found with an empty VID.
        const std::string value = bar == std::string::npos ? std::string() : TrimText(std::string_view(line).substr(bar + 1));
        if (key == "SHA256") {
            // Each SHA256 line resets both fields, so a later well-formed line clears an earlier
            // malformed flag and the reverse.
            result.Sha256Malformed = !IsSha256Hex(value);
            result.Sha256.clear();
            if (!result.Sha256Malformed)
                for (const char c : value) result.Sha256 += static_cast<char>(c >= 'A' && c <= 'F' ? c + 32 : c);
            continue;
        }
        // A VE line with a refused value changes nothing, so an earlier accepted VID stays.
        if (key != "VE" || !IsAcceptableVid(value)) continue;
        result.Found = true;
        result.VID = value;
    }
    return result;
}

TManifestVid ParseManifestBytes(std::string_view bytes) { return ParseManifestLines(SplitLines(DecodeText(bytes))); }
