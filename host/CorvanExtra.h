#pragma once
// Host services of the updater: installation paths, config.ini, and operations on processes,
// files and folders. Plain functions without state: what they work on (the installation folder,
// the update id) comes in as arguments; the wizard keeps those values and calls them through thin
// wrappers of its own (app/WizardValues.h). None raises an exception, each reports through its
// result (false, -1, 0 or an error text). Texts are UTF-8; folder paths end in the path delimiter
// ("\" on Windows, "/" elsewhere) unless said otherwise.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Values of section "MySQL" of config.ini, as ReadConfig returns them.
struct TSettings {
    std::string PWD;      // "PWD", unscrambled
    std::string USER;     // "USER"
    std::string SERVER;   // "SERVER": the database server of the connection
    std::string PORT;     // "PORT", kept as text
    std::string DB;       // "DB"
    std::string ROOTPWD;  // "RootPass", unscrambled: the password of the connection
};

// ---- Installation paths and configuration file ----

std::string HomeDriveRoot();       // %HOMEDRIVE% + "\" (C:\), or "\" when unset; "/" on Linux
std::string ProgramFilesFolder();  // the system's Program Files folder + "\"; "/opt/" on Linux
std::string WindowsFolder();       // the system folder, without trailing "/"
// The last name of a folder path after one trailing "/" is dropped: /Tavisto/ gives Tavisto;
// the root "/" and a path without any "/" give an empty text.
std::string LastFolderName(const std::string& path);
std::string ConfigFileName(const std::string& installRoot);  // installRoot + "config.ini"
bool ConfigFileExists(const std::string& installRoot);        // a file of that name exists
std::string MD5Hex(const std::string& text);
std::string ProgramFolder();

// The temporary extraction folder of the update vid: the temporary base (GetTempPathW; $TMPDIR
// or /tmp), the delimiter, MD5Hex(vid), the delimiter. Creates it (one level, private to its
// owner). What already stands at that path is used only when it is a folder of ours; a link or
// reparse point, a file or a folder of another account is
// refused: the path is still returned (so the contract holds) but *unsafeError, when given,
// receives a text saying why, and the caller must not write there. *unsafeError is emptied when
// the folder is fine or merely could not be created (the download then fails by itself).
std::string UpdateTempFolder(const std::string& vid, std::string* unsafeError = nullptr);
// UpdateTempFolder(vid) + vid + ".qzzip"
std::string UpdatePackageName(const std::string& vid, std::string* unsafeError = nullptr);

// "C" scrambles, "D" unscrambles; see the format note in CorvanExtra.cpp.
std::string ScrambleText(const std::string& mode, const std::string& text);
// The settings of section "MySQL" of configFile; missing values take their defaults.
TSettings ReadConfig(const std::string& configFile);

// The folder browser. BrowseForFolder goes through BrowseForFolderHook (set by the window layer);
// unset, it answers as if the user cancelled (empty text).
inline constexpr unsigned kBifReturnOnlyFsDirs = 1;
using TBrowseForFolderHook = std::function<std::string(const std::string& title, unsigned flags)>;
extern TBrowseForFolderHook BrowseForFolderHook;
std::string BrowseForFolder(const std::string& title, unsigned flags);
std::string ChooseFolder();  // "Scegli Directory...", flags 1

// ---- Process and file operations ----

inline constexpr int idOK = 1;
inline constexpr int idCancel = 2;
// The OK/Cancel question. AskOkCancel goes through AskOkCancelHook (set by the window layer);
// unset, the message goes to standard error and the answer is Cancel, which never starts anything.
using TAskOkCancelHook = std::function<int(const std::string& message)>;
extern TAskOkCancelHook AskOkCancelHook;
int AskOkCancel(const std::string& message);

bool DeleteFolder(const std::string& folder);
bool CopyFileOver(const std::string& source, const std::string& target);
bool CopyFolder(const std::string& source, const std::string& target, std::string& errorText);
std::string ShellErrorText(int code);  // Italian text of a shell result code; empty for unknown codes

int RunAndWait(const std::string& commandLine, bool hidden);
bool IsProcessRunning(const std::string& exeName);
std::uint32_t FindProcessId(const std::string& name);
int FindProcessId(const std::string& name, std::vector<std::uint32_t>& list);
bool KillProcess(std::uint32_t pid);

// Head gets the part of text before the first separator, text keeps the part after it; without a
// separator head gets all of text and text becomes empty. The separator is an ASCII character.
void SplitAt(std::string& text, char separator, std::string& head);

void WaitSeconds(unsigned seconds);

// ---- Room, files and the one-run lock of the update run ----

// Bytes that can still be written on the volume holding path; false when it cannot be asked.
bool FreeDiskSpace(const std::string& path, std::uint64_t& bytes);
// Whether two existing paths lie on the same volume (false when either cannot be asked).
bool SameVolume(const std::string& a, const std::string& b);
// Removes a file when it is there (a folder or a link's target is never touched); true when
// nothing is left at the path.
bool DeleteFileIfExists(const std::string& path);
// The name of the machine-wide lock that lets one update run at a time (see platform/InstanceLock.h):
// a lock file in the temporary base folder on POSIX, a mutex name on Windows.
std::string InstanceLockName();
