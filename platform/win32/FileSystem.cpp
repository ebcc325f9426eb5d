/*
 * Answers path questions and does single-file operations with Windows calls, giving POSIX-like
 * results: path kinds, mode bits, sizes with -1 for failure and errno values from ErrnoFromWin32.
 * Attributes are read in two ways. GetFileAttributesW sees a link's own entry, so PathKind reports
 * links as Link. FollowedAttributes opens the path and reads what it leads to, so IsFolderPath,
 * IsFilePath and GetFileMode judge the target.
 */
#include "FileSystem.h"

#include <windows.h>

#include <cerrno>

#include "Wide.h"
#include "Win32Errors.h"

namespace {

// An empty path is answered as missing without asking Windows.
DWORD Attributes(const std::string& path)
{
    if (path.empty()) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesW(Widen(path).c_str());
}

// Attributes of what the path leads to, through reparse points.
DWORD FollowedAttributes(const std::string& path, bool& ok)
{
    // ok stays false and 0 comes back for an empty path or one that can't be opened;
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open folders as well as files.
    ok = false;
    if (path.empty()) return 0;
    HANDLE h = ::CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    BY_HANDLE_FILE_INFORMATION info{};
    ok = ::GetFileInformationByHandle(h, &info) != 0;
    ::CloseHandle(h);
    return info.dwFileAttributes;
}

}  // namespace

// The link test comes before the folder test because a folder link carries both attributes; a
// device counts as Other.
TPathKind PathKind(const std::string& path)
{
    const DWORD a = Attributes(path);
    if (a == INVALID_FILE_ATTRIBUTES) return TPathKind::Missing;
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) return TPathKind::Link;
    if (a & FILE_ATTRIBUTE_DIRECTORY) return TPathKind::Folder;
    if (a & FILE_ATTRIBUTE_DEVICE) return TPathKind::Other;
    return TPathKind::File;
}

bool IsFolderPath(const std::string& path)
{
    bool ok = false;
    const DWORD a = FollowedAttributes(path, ok);
    return ok && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsFilePath(const std::string& path)
{
    bool ok = false;
    const DWORD a = FollowedAttributes(path, ok);
    // A target that can't be opened is neither a file nor a folder.
    return ok && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Names of entries without the folder attribute, in the order the find calls give them; a missing
// or unreadable folder gives an empty list. A trailing delimiter is reused, so "C:\" searches
// "C:\*".
std::vector<std::string> FileNamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (folder.empty()) return names;
    std::wstring pattern = Widen(folder);
    if (pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // A link to a folder carries the folder attribute too, so it is left out like one.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        names.push_back(Narrow(data.cFileName));
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return names;
}

std::int64_t FileSizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    // -1 for an empty path, a failed lookup or a folder.
    if (path.empty() || !::GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The link's own entry has no size: ask the file it leads to.
        HANDLE h = ::CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return -1;
        LARGE_INTEGER size{};
        const bool ok = ::GetFileSizeEx(h, &size) != 0;
        ::CloseHandle(h);
        return ok ? size.QuadPart : -1;
    }
    // The halves form the 64-bit size: high 1 and low 16 give 4294967312.
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

int CreateFolderLevel(const std::string& path)
{
    if (::CreateDirectoryW(Widen(path).c_str(), nullptr)) return 0;
    return ErrnoFromWin32(::GetLastError());
}

// A path that is already gone counts as removed and gives true.
bool RemoveFile(const std::string& path)
{
    const std::wstring w = Widen(path);
    const DWORD a = ::GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    // A link to a folder is a folder entry: it goes with RemoveDirectoryW, its target stays.
    if ((a & FILE_ATTRIBUTE_DIRECTORY) && (a & FILE_ATTRIBUTE_REPARSE_POINT)) return ::RemoveDirectoryW(w.c_str()) != 0;
    // DeleteFileW refuses a read-only file, so the attribute is cleared first.
    if (a & FILE_ATTRIBUTE_READONLY) ::SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    return ::DeleteFileW(w.c_str()) != 0;
}

// MOVEFILE_COPY_ALLOWED lets the move cross volumes by copying and then deleting; an existing
// target is replaced.
bool RenameReplacing(const std::string& from, const std::string& to)
{
    return ::MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED) != 0;
}

bool SetFileModified(const std::string& path, std::time_t modified)
{
    HANDLE h = ::CreateFileW(Widen(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // FILETIME counts 100 ns from 1601-01-01; 11644473600 s lie between that and 1970-01-01.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(modified) + 11644473600ULL) * 10000000ULL;
    // E.g. modified 0 gives 116444736000000000 ticks, split into low and high halves; the access
    // and write times take it and the creation time stays.
    FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const bool ok = ::SetFileTime(h, nullptr, &ft, &ft) != 0;
    ::CloseHandle(h);
    return ok;
}

bool GetFileMode(const std::string& path, unsigned& mode)
{
    bool ok = false;
    const DWORD a = FollowedAttributes(path, ok);
    if (!ok) return false;
    const bool folder = (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool readOnly = (a & FILE_ATTRIBUTE_READONLY) != 0;
    // Read bits are always set (0555 for folders, 0444 for files), and 0222 is added unless the
    // read-only attribute is set, so a writable file gives 0666.
    mode = (folder ? 0555u : 0444u) | (readOnly ? 0u : (folder ? 0222u : 0222u));
    return true;
}

bool SetFileMode(const std::string& path, unsigned mode)
{
    const std::wstring w = Widen(path);
    const DWORD a = ::GetFileAttributesW(w.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return false;
    // Windows folders ignore the read-only attribute for their entries: only files take it.
    if (a & FILE_ATTRIBUTE_DIRECTORY) return true;
    // Only the owner write bit 0200 decides: set clears read-only, clear sets it; all other bits
    // are ignored.
    const DWORD wanted = (mode & 0200) ? (a & ~FILE_ATTRIBUTE_READONLY) : (a | FILE_ATTRIBUTE_READONLY);
    // No call is made when the attribute already matches.
    return wanted == a || ::SetFileAttributesW(w.c_str(), wanted) != 0;
}

// Bytes free for the calling user, which quotas may lower below the volume's free space; -1 on
// failure.
std::int64_t FreeDiskBytes(const std::string& folder)
{
    ULARGE_INTEGER available{};
    if (!::GetDiskFreeSpaceExW(Widen(folder).c_str(), &available, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}
