#pragma once
// Checks on the update package before anything of it is unpacked: its SHA-256 against the one
// the manifest gives, and the room its content needs.
#include <cstdint>
#include <string>

#include "base/Exception.h"

class TAbBaseBrowser;

// The failure of a package check; its message is shown on page 2 after "Problemi nel download
// dell'aggiornamento. (".
class EPackageCheck : public Exception {
public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "EPackageCheck"; }
};

namespace txt {
inline constexpr const char* PackageMismatch = "il pacchetto non corrisponde all'impronta SHA256 del manifesto";
inline constexpr const char* ManifestShaMalformed = "l'impronta SHA256 del manifesto non è valida";
inline constexpr const char* PackageVerifiedPrefix = "Pacchetto verificato (SHA256 ";
// Followed by the first entry that could not be unpacked and why.
inline constexpr const char* PackageDamagedPrefix = "pacchetto danneggiato: impossibile estrarre ";
inline constexpr const char* PackageNotVerified =
    "Pacchetto non verificato: il manifesto non riporta l'impronta SHA256";
}  // namespace txt

// The SHA-256 of a file, in lower-case hexadecimal. Raises when the file cannot be read.
std::string Sha256OfFile(const std::string& path);

// What the check found, for the run's log.
struct TPackageCheck {
    bool Verified = false;  // the manifest gave a fingerprint and the package matched it
    std::string Sha256;     // the package's own, when it was computed
    std::string LogLine() const;
};

// Checks the package file against the manifest's fingerprint (lower-case hex, empty when the
// manifest gives none). A mismatch deletes the file and raises EPackageCheck; so does a
// manifest whose SHA256 line was malformed. Without a fingerprint nothing is checked.
TPackageCheck VerifyPackage(const std::string& packageFile, const std::string& expectedSha256, bool manifestMalformed);

// Bytes the archive's entries take once unpacked (from its directory, before unpacking).
std::uint64_t UnpackedBytes(TAbBaseBrowser& archive);

// The shortage message when `needed` bytes do not fit in the room left on the volume of
// `folder`; empty when they fit (or the room cannot be asked, and the writes will tell).
std::string RoomShortage(const std::string& folder, std::uint64_t needed);
