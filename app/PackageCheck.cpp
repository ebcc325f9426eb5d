/*
 * Checks an update package before it is unpacked. The file is hashed in 64 KiB reads and compared
 * with the manifest's fingerprint; a mismatch or a malformed fingerprint deletes the file and
 * raises EPackageCheck. The archive's directory gives the unpacked size, and a folder's free space
 * is checked against it, with a message in megabytes when short.
 */
#include "app/PackageCheck.h"

#include <vector>

#include "base/Format.h"
#include "base/Hex.h"
#include "base/Sha256.h"
#include "base/Stream.h"
#include "host/CorvanExtra.h"
#include "zip/AbUnzper.h"

std::string Sha256OfFile(const std::string& path) {
    TFileStream file(path, fmOpenRead);
    TSha256 sha;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const std::int64_t n = file.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
        // A read of zero or fewer bytes ends the file.
        if (n <= 0) break;
        sha.Update(buffer.data(), static_cast<std::size_t>(n));
    }
    return HexLower(sha.Final());
}

std::string TPackageCheck::LogLine() const {
    return Verified ? txt::PackageVerifiedPrefix + Sha256 + ")" : std::string(txt::PackageNotVerified);
}

TPackageCheck VerifyPackage(const std::string& packageFile, const std::string& expectedSha256, bool manifestMalformed) {
    TPackageCheck check;
    // Tested before the empty fingerprint, since a malformed line leaves Sha256 empty and would
    // otherwise pass as merely unverified.
    if (manifestMalformed) {
        DeleteFileIfExists(packageFile);
        throw EPackageCheck(txt::ManifestShaMalformed);
    }
    // Verified stays false, so LogLine gives the not-verified text.
    if (expectedSha256.empty()) return check;
    check.Sha256 = Sha256OfFile(packageFile);
    // Both sides are lower-case hex, so a plain comparison is enough.
    if (check.Sha256 != expectedSha256) {
        // A package that is not the published one is not kept anywhere it could be taken from.
        DeleteFileIfExists(packageFile);
        throw EPackageCheck(txt::PackageMismatch);
    }
    check.Verified = true;
    return check;
}

std::uint64_t UnpackedBytes(TAbBaseBrowser& archive) {
    std::uint64_t total = 0;
    for (int i = 0; i < archive.Count(); ++i) {
        TAbArchiveItem& item = archive.Items(i);
        if (item.IsDirectory) continue;
        // Entries that are not zip items add nothing.
        if (const auto* zipItem = dynamic_cast<const TAbZipItem*>(&item)) total += zipItem->UncompressedSize;
    }
    return total;
}

std::string RoomShortage(const std::string& folder, std::uint64_t needed) {
    std::uint64_t free = 0;
    // A failed query of free space counts as enough room.
    if (!FreeDiskSpace(folder, free) || free >= needed) return {};
    constexpr std::uint64_t kMiB = 1024 * 1024;
    // Needed rounds up and free rounds down. Needed 3 MiB + 1 byte with exactly 3 MiB free reads
    // "servono 4 MB, liberi 3 MB".
    return Format("spazio su disco insufficiente in %s: servono %llu MB, liberi %llu MB", folder.c_str(),
                  static_cast<unsigned long long>((needed + kMiB - 1) / kMiB),
                  static_cast<unsigned long long>(free / kMiB));
}
