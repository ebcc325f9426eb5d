#pragma once
// Folder and file operations with the contract of the Windows shell's file operation: copy puts
// the source, under its own name, into the target folder, merging with what is there and
// replacing files without asking; delete removes a tree for good. Results are the shell's codes,
// so that the caller's table of texts applies unchanged.
#include <string>

// Shell result codes we produce (0 is success).
enum : int {
    kShellOk = 0,
    kShellSameFile = 0x71,           // source and destination are the same
    kShellRootSource = 0x74,         // the source is a root folder
    kShellDestInsideSource = 0x76,   // the destination lies inside the source
    kShellAccessDenied = 0x78,       // permission denied
    kShellPathTooLong = 0x79,        // a path exceeds the system's limit
    kShellInvalidPath = 0x7C,        // the source (or a path) is missing or not valid
    kShellDestIsFile = 0x7E,         // a file stands where a folder must go
    kShellDestIsFolder = 0x80,       // a folder stands where a file must go
    kShellNameTooLong = 0x81,        // one name exceeds the system's limit
    kShellNoSpace = 0x85,            // the destination is full or the file too large for it
    kShellUnspecified = 0x10000,     // anything else
};

// Copies the folder (or single file) `source` into the folder `targetFolder` as
// targetFolder/<name of source>, merging with an existing folder of that name. The target folder
// is created (with its parents) when missing. Files are written to a temporary name and renamed
// into place, so a replaced file is never left half-written; permissions and modification times
// come along. Symbolic links inside the source are copied as links, never followed; other special
// files (pipes, devices, sockets) are skipped. Stops at the first failure and returns its code.
int ShellCopyFolder(const std::string& source, const std::string& targetFolder);

// Removes the folder (or file) `path` with everything below it, never following symbolic links
// (a link is removed itself); read-only files and folders go too. Refuses "/" (kShellRootSource)
// and a path whose last name is "." or ".." (kShellInvalidPath).
int ShellDeleteFolder(const std::string& path);

// Copies one file onto `target`, replacing it. True on success. Safe when both name the same file.
bool CopyFileReplacing(const std::string& source, const std::string& target);

// Maps an errno value of a failed file call to the shell code above.
int ShellCodeFromErrno(int errnoValue);
