// Installation paths, config.ini and the password scrambling.
#include "CorvanExtra.h"

#include "base/CodePage.h"
#include "base/Hex.h"
#include "base/Md5.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/ProfileString.h"
#include "platform/TempFolder.h"

TBrowseForFolderHook BrowseForFolderHook;

namespace {

// The default of "PWD" and "RootPass", kept only in the scrambled form of mode "C":
// the marker U+00FF, then eight characters (UTF-8 here). ScrambleText("D", ...) restores it.
constexpr const char kDefaultPasswordScrambled[] = "\xC3\xBF" "Ut <nW}:";

constexpr char16_t kScrambleMarker = 0x00FF;

}  // namespace

std::string HomeDriveRoot()
{
    std::string drive;
    GetEnvironmentValue("HOMEDRIVE", drive);
    return drive + kPathDelimiter;
}

std::string ProgramFilesFolder() { return ProgramFilesPath(); }

std::string WindowsFolder() { return WindowsFolderPath(); }

// The last component of a folder path, after one trailing delimiter is dropped. On Windows a
// backslash in the first position (a path relative to the drive's root) gives nothing; on Linux a
// leading "/" is the root itself, so /Tavisto/ gives Tavisto, just as C:\Tavisto\ does there. A path without
// any "/" (a bare name) and the root "/" give an empty text.
std::string LastFolderName(const std::string& pathArg)
{
    if (pathArg.empty()) return {};
    std::string path = pathArg;
    if (path.back() == kPathDelimiter) path.pop_back();
    const std::size_t slash = path.rfind(kPathDelimiter);
    if (slash == std::string::npos) return {};
#ifdef _WIN32
    if (slash == 0) return {};  // \Tavisto: relative to the drive's root, no folder before it
#endif
    return path.substr(slash + 1);
}

std::string ConfigFileName(const std::string& installRoot) { return installRoot + "config.ini"; }

bool ConfigFileExists(const std::string& installRoot) { return IsFilePath(ConfigFileName(installRoot)); }

// Digest of the text's UTF-16 code units taken one byte each; anything outside ASCII counts as '?'.
std::string MD5Hex(const std::string& text)
{
    std::string bytes;
    for (char16_t unit : Utf8ToUtf16(text)) bytes.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    return HexLower(Md5Digest(bytes));
}

std::string ProgramFolder()
{
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.rfind(kPathDelimiter);
    if (slash == std::string::npos) return std::string(1, kPathDelimiter);
    return exe.substr(0, slash + 1);
}

std::string UpdateTempFolder(const std::string& vid, std::string* unsafeError)
{
    const std::string folder = TempBaseFolder() + kPathDelimiter + MD5Hex(vid) + kPathDelimiter;
    const TPrivateFolderResult result = CreatePrivateFolder(folder);
    if (unsafeError != nullptr) {
        unsafeError->clear();
        if (result == TPrivateFolderResult::Refused)
            *unsafeError = "La cartella temporanea " + folder +
                           " esiste già e non è sicura (collegamento simbolico, file o cartella di un altro utente)";
    }
    return folder;
}

std::string UpdatePackageName(const std::string& vid, std::string* unsafeError)
{
    return UpdateTempFolder(vid, unsafeError) + vid + ".qzzip";
}

// Scrambling of the passwords in config.ini, on UTF-16 code units, positions 1-based:
//   "C": U+00FF, then unit[i] XOR (i AND 15) for i = 1..n
//   "D": when unit[1] is U+00FF, unit[i] XOR (i - 1) for i = 2..n (no reduction mod 16);
//        any other text is returned as it is (a password written in plain)
// The keys agree for the first 15 characters only, so longer texts do not survive a round trip.
std::string ScrambleText(const std::string& mode, const std::string& text)
{
    if (text.empty() || (mode != "C" && mode != "D")) return {};
    const std::u16string units = Utf8ToUtf16(text);
    std::u16string out;
    if (mode == "C") {
        out.reserve(units.size() + 1);
        out.push_back(kScrambleMarker);
        for (std::size_t i = 1; i <= units.size(); ++i)
            out.push_back(static_cast<char16_t>(units[i - 1] ^ (i & 15)));
        return Utf16ToUtf8(out);
    }
    if (units.empty() || units[0] != kScrambleMarker) return text;
    for (std::size_t i = 2; i <= units.size(); ++i)
        out.push_back(static_cast<char16_t>(units[i - 1] ^ static_cast<char16_t>(i - 1)));
    return Utf16ToUtf8(out);
}

TSettings ReadConfig(const std::string& file)
{
    const std::string defaultPassword = kDefaultPasswordScrambled;
    TSettings s;
    s.USER = GetPrivateProfileString("MySQL", "USER", "bjtyetmx", file);
    s.PWD = ScrambleText("D", GetPrivateProfileString("MySQL", "PWD", defaultPassword, file));
    s.SERVER = GetPrivateProfileString("MySQL", "SERVER", "localhost", file);
    s.PORT = GetPrivateProfileString("MySQL", "PORT", "3306", file);
    s.DB = GetPrivateProfileString("MySQL", "DB", "ephsw8265", file);
    s.ROOTPWD = ScrambleText("D", GetPrivateProfileString("MySQL", "RootPass", defaultPassword, file));
    return s;
}

std::string BrowseForFolder(const std::string& title, unsigned flags)
{
    if (!BrowseForFolderHook) return {};
    return BrowseForFolderHook(title, flags);
}

std::string ChooseFolder() { return BrowseForFolder("Scegli Directory...", kBifReturnOnlyFsDirs); }
