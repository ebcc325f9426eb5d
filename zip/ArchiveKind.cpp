/*
 * Identifies an archive's kind from its file extension, then confirms it, or finds it, by checking
 * the first bytes of the file. Every content check reads the start through PeekStart, which
 * restores the stream position, so several checks can run one after another on the same opened
 * stream. A known extension only confirms its own kind, while an unknown one tries the checks in a
 * fixed order.
 */
#include "ArchiveKind.h"

#include <cstring>

#include "base/Text.h"

namespace {

// Returns the extension with its dot, upper-cased, or empty when the last dot lies in a folder
// part: for "a.b/c" the dot at 1 is before the slash at 3, so there is none.
std::string UpperExtension(const std::string& fileName)
{
    const auto slash = fileName.find_last_of("/\\");
    const auto dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return AsciiUpperCase(fileName.substr(dot));
}

// Reads up to count bytes from the start; returns how many came. The position is restored.
std::size_t PeekStart(TStream& stream, void* buffer, std::size_t count)
{
    const std::int64_t saved = stream.Position();
    std::size_t got = 0;
    try {
        stream.SetPosition(0);
        while (got < count) {
            const std::int64_t n = stream.Read(static_cast<char*>(buffer) + got, static_cast<std::int64_t>(count - got));
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
    } catch (const Exception&) {
        // A read failure counts as no bytes, so every content check then answers atUnknown.
        got = 0;
    }
    // Runs on both paths, so the caller's position is back where it was even after a read error.
    stream.SetPosition(saved);
    return got;
}

}  // namespace

TAbArchiveType AbArchiveTypeFromExtension(const std::string& fileName)
{
    const std::string ext = UpperExtension(fileName);
    if (ext == ".ZIP" || ext == ".JAR") return atZip;
    if (ext == ".EXE") return atSelfExtZip;
    if (ext == ".TAR") return atTar;
    if (ext == ".GZ") return atGzip;
    if (ext == ".TGZ") return atGzippedTar;
    if (ext == ".CAB") return atCab;
    if (ext == ".BZ2") return atBzip2;
    if (ext == ".TBZ") return atBzippedTar;
    return atUnknown;
}

// Tar header (512 bytes): the checksum at offset 148 (8 bytes, octal) is the sum of all header
// bytes with the checksum field itself counted as spaces.
TAbArchiveType VerifyTar(TStream& stream)
{
    std::uint8_t h[512];
    // A full 512-byte header is needed, and a zero first byte is rejected, which also turns away
    // an all-zero block.
    if (PeekStart(stream, h, sizeof h) < sizeof h || h[0] == 0) return atUnknown;
    unsigned stored = 0;
    int digits = 0;
    // Reads octal digits, skipping leading spaces or NULs and stopping at the first space or NUL
    // after a digit; any other byte rejects the header.
    for (int i = 148; i < 156; ++i) {
        if (h[i] >= '0' && h[i] <= '7') {
            stored = stored * 8 + (h[i] - '0');
            ++digits;
        } else if (h[i] == ' ' || h[i] == 0) {
            if (digits) break;
        } else {
            return atUnknown;
        }
    }
    if (!digits) return atUnknown;
    unsigned sum = 0;
    // The eight checksum bytes each count as a space, adding 8 × 32 = 256 in place of the stored
    // digits.
    for (int i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
    return sum == stored ? atTar : atUnknown;
}

TAbArchiveType VerifyGzip(TStream& stream)
{
    std::uint8_t h[3];
    // Gzip's two magic bytes, then compression method 8, deflate.
    return PeekStart(stream, h, 3) == 3 && h[0] == 0x1F && h[1] == 0x8B && h[2] == 8 ? atGzip : atUnknown;
}

TAbArchiveType VerifyBzip2(TStream& stream)
{
    std::uint8_t h[4];
    // "BZh" followed by the block-size digit '1' to '9'.
    return PeekStart(stream, h, 4) == 4 && std::memcmp(h, "BZh", 3) == 0 && h[3] >= '1' && h[3] <= '9' ? atBzip2
                                                                                                        : atUnknown;
}

TAbArchiveType VerifyCab(TStream& stream)
{
    std::uint8_t h[8];
    static const std::uint8_t kCabSignature[8] = {'M', 'S', 'C', 'F', 0, 0, 0, 0};
    return PeekStart(stream, h, 8) == 8 && std::memcmp(h, kCabSignature, 8) == 0 ? atCab : atUnknown;
}

TAbArchiveType AbDetermineArcType(const std::string& fileName)
{
    const TAbArchiveType byName = AbArchiveTypeFromExtension(fileName);
    // The file is opened before any check, so a file that cannot be opened raises even when its
    // extension is unknown.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    switch (byName) {
    case atZip:
    case atSpannedZip: return VerifyZip(stream);
    case atSelfExtZip: return VerifySelfExtracting(stream);
    case atTar: return VerifyTar(stream);
    case atGzip: return VerifyGzip(stream);
    // For .TGZ only the gzip wrapper is checked, not the tar inside it.
    case atGzippedTar: return VerifyGzip(stream) == atGzip ? atGzippedTar : atUnknown;
    case atCab: return VerifyCab(stream);
    case atBzip2: return VerifyBzip2(stream);
    case atBzippedTar: return VerifyBzip2(stream) == atBzip2 ? atBzippedTar : atUnknown;
    case atUnknown: break;
    }
    // Self-extracting zip is tried before plain zip, and the first answer other than atUnknown is
    // returned.
    TAbArchiveType (*const checks[])(TStream&) = {VerifySelfExtracting, VerifyZip, VerifyTar,
                                                  VerifyGzip, VerifyBzip2, VerifyCab};
    for (auto check : checks)
        if (const TAbArchiveType t = check(stream); t != atUnknown) return t;
    return atUnknown;
}
