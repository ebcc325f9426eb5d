#pragma once
// Folder and file operations with the contract of the Windows shell's file operation: copy puts
// the source, under its own name, into the target folder, merging with what is there and
// replacing files without asking; delete removes a tree for good. Results are the shell's codes,
// so that the caller's table of texts applies unchanged. Both systems implement it with their file
// calls (on Windows CopyFileExW, MoveFileExW, FindFirstFileExW, ...): the shell's own operation
// cannot be made to report these codes reliably everywhere (Wine's, for one, answers 0x402 for a
// missing source and 0 for a copy into the source itself).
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
// into place, so a replaced file is never left half-written (a read-only file in the way is
// replaced too); permissions (attributes) and modification times come along. Links inside the
// source are never followed: on Linux they are copied as links and other special files (pipes,
// devices, sockets) are skipped; on Windows a file link is copied as a link where the account may
// create one, and a folder link or junction is left out. Paths longer than the Windows limit
// (259 characters, a name 255) fail with kShellPathTooLong / kShellNameTooLong there before
// anything is written, as Windows itself would. Stops at the first failure and returns its code.
int ShellCopyFolder(const std::string& source, const std::string& targetFolder);

// Removes the folder (or file) `path` with everything below it, never following links (a link or
// junction is removed itself); read-only files and folders go too. Refuses a root ("/", "C:",
// kShellRootSource) and a path whose last name is "." or ".." (kShellInvalidPath).
int ShellDeleteFolder(const std::string& path);

// Copies one file onto `target`, replacing it. True on success. Safe when both name the same file.
bool CopyFileReplacing(const std::string& source, const std::string& target);

// Maps an errno value of a failed file call to the shell code above (Windows errors go through
// their errno equivalent).
int ShellCodeFromErrno(int errnoValue);
