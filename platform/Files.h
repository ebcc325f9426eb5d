#pragma once
// Tests and changes of single files and folders, for the callers above that would otherwise call
// the system directly. None raises: each answers false when the path is missing or the call fails.
#include <string>
#include <vector>

// A regular file stands at path (a symbolic link to one counts).
bool FileExists(const std::string& path);

// A folder stands at path. With followLinks false a symbolic link to a folder does not count:
// for callers about to delete what they find, which must never reach through a planted link.
bool FolderExists(const std::string& path, bool followLinks = true);

// Deletes one file (a link itself, not its target).
bool RemoveFile(const std::string& path);

// Gives a file or folder another name (or place on the same volume); an existing file at `to` is
// replaced.
bool RenamePath(const std::string& from, const std::string& to);

// Names (without folder) of the entries of folder that are not folders, links followed; "." and
// ".." are not listed. In no particular order; empty for a missing folder.
std::vector<std::string> ListFileNames(const std::string& folder);
