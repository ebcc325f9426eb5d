/*
 * Thin wrappers over stat, lstat, directory reading, mkdir, unlink, rename, utimensat, chmod and
 * statvfs that report results as kinds, booleans, sizes or errno values. PathKind uses lstat and
 * so sees links; IsFolderPath, IsFilePath and FileNamesIn use stat and follow them.
 */
#include "FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

TPathKind PathKind(const std::string& path)
{
    struct stat st {};
    // An empty path, or one that lstat cannot read, counts as missing.
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return TPathKind::Missing;
    if (S_ISLNK(st.st_mode)) return TPathKind::Link;
    if (S_ISDIR(st.st_mode)) return TPathKind::Folder;
    if (S_ISREG(st.st_mode)) return TPathKind::File;
    return TPathKind::Other;
}

bool IsFolderPath(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFilePath(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> FileNamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* dir = folder.empty() ? nullptr : ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    // folder is non-empty here, so back() is valid.
    const std::string prefix = folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // Only regular files are listed, links to them included because stat follows links;
        // entries that vanish meanwhile are skipped.
        if (::stat((prefix + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

std::int64_t FileSizeOf(const std::string& path)
{
    struct stat st {};
    // -1 for an empty path, one stat cannot read, or a folder.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return st.st_size;
}

// 0 on success, else errno; the mode 0777 is narrowed by the process umask.
int CreateFolderLevel(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

// A file that is already gone counts as removed.
bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

bool RenameReplacing(const std::string& from, const std::string& to) { return ::rename(from.c_str(), to.c_str()) == 0; }

bool SetFileModified(const std::string& path, std::time_t modified)
{
    // Access and modification times are both set to the given time, in whole seconds.
    const timespec times[2] = {{modified, 0}, {modified, 0}};
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool GetFileMode(const std::string& path, unsigned& mode)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    mode = st.st_mode & 07777;
    return true;
}

bool SetFileMode(const std::string& path, unsigned mode) { return ::chmod(path.c_str(), mode & 07777) == 0; }

std::int64_t FreeDiskBytes(const std::string& folder)
{
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return -1;
    // Blocks available to unprivileged users times the fragment size; -1 when statvfs fails.
    return static_cast<std::int64_t>(st.f_bavail) * static_cast<std::int64_t>(st.f_frsize);
}
