#pragma once
// Small file-system questions and changes by path, with wide (UTF-16) calls on Windows. None
// follows a final symbolic link unless it says so; on Windows every reparse point (symbolic link,
// junction, mount point) counts as a link.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

enum class TPathKind { Missing, File, Folder, Link, Other };

// What stands at the path itself (a link is reported as Link, not followed). Missing also when
// the path cannot be examined.
TPathKind PathKind(const std::string& path);

// Whether the path leads (through links) to a folder / to a file. A file is a regular file: a
// FIFO or a device where a configuration, a manifest or a script is expected would block its
// reading or never end it (Windows has neither in its file system).
bool IsFolderPath(const std::string& path);
bool IsFilePath(const std::string& path);

// Names (without folder) of the entries of folder that are files as IsFilePath takes them; "." and
// ".." are never listed, hidden files are. In no particular order; empty for a missing folder.
std::vector<std::string> FileNamesIn(const std::string& folder);

// Size in bytes of the file the path leads to; -1 when missing or a folder.
std::int64_t FileSizeOf(const std::string& path);

// Creates one folder level (the parent must exist). 0, or the errno value of the failure
// (EEXIST when something already stands there; Windows errors are mapped to errno values).
int CreateFolderLevel(const std::string& path);

// Removes a file (or a link itself). True when it is gone afterwards.
bool RemoveFile(const std::string& path);

// Renames, replacing a file at `to`. True on success.
bool RenameReplacing(const std::string& from, const std::string& to);

// Sets the modification (and access) time. True on success.
bool SetFileModified(const std::string& path, std::time_t modified);

// The Unix permission bits (07777) of what the path leads to; on Windows 0444 / 0666 (0555 / 0777
// for a folder) by its read-only attribute. False when it cannot be read.
bool GetFileMode(const std::string& path, unsigned& mode);
// Sets them; on Windows only the owner's write bit counts (cleared: read-only attribute).
bool SetFileMode(const std::string& path, unsigned mode);

// Bytes available to this account on the volume that holds `folder`; -1 when unknown.
std::int64_t FreeDiskBytes(const std::string& folder);
