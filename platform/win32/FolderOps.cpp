/*
 * Copies and deletes folder trees with Windows calls and reports results as kShell codes. Paths
 * are widened, trimmed by StripTrailingDelimiters and checked by LengthCode, so over-long paths
 * get the same codes whether or not Windows enforces the limits itself. ShellCopyFolder resolves
 * real paths to refuse a copy into the folder itself, makes the target folders, then walks the
 * source with CopyTree. CopyTree copies files through CopyRegularFile's temporary-then-move step
 * and skips folder links and devices. ShellDeleteFolder empties a folder with DeleteContent, which
 * doesn't descend into links, before removing it, and CopyFileReplacing is the single-file form of
 * the copy.
 */
#include "FolderOps.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <vector>

#include "Wide.h"
#include "Win32Errors.h"

namespace {

constexpr std::size_t kMaxPath = MAX_PATH - 1;  // characters of a path, without its terminating zero
// Longest single name allowed between delimiters.
constexpr std::size_t kMaxName = 255;

bool IsDelimiter(wchar_t c) { return c == L'\\' || c == L'/'; }

// True for "C:" and "C:\" or "C:/"; only the colon at index 1 is checked, not the letter.
bool IsDriveRoot(const std::wstring& p)
{
    return (p.size() == 2 || (p.size() == 3 && IsDelimiter(p[2]))) && p[1] == L':';
}

// Keeps a lone delimiter and a drive root, so "C:\a\\" becomes "C:\a" while "C:\" stays.
std::wstring StripTrailingDelimiters(std::wstring p)
{
    while (p.size() > 1 && IsDelimiter(p.back()) && !IsDriveRoot(p)) p.pop_back();
    return p;
}

// Index of the last slash or backslash, 1 for a drive-relative "C:name", or npos when there is
// none.
std::size_t LastDelimiter(const std::wstring& p)
{
    const std::size_t d = p.find_last_of(L"\\/");
    if (d != std::wstring::npos) return d;
    return p.size() >= 2 && p[1] == L':' ? 1 : std::wstring::npos;  // "C:name"
}

std::wstring BaseName(const std::wstring& p)
{
    const std::size_t d = LastDelimiter(p);
    return d == std::wstring::npos ? p : p.substr(d + 1);
}

// "C:\a\b" gives "C:\a", "C:\a" gives "C:\", "\a" gives "\", "C:a" gives "C:" and "a" gives ".".
std::wstring DirName(const std::wstring& p)
{
    const std::size_t d = LastDelimiter(p);
    if (d == std::wstring::npos) return L".";
    if (d == 0 || (d == 2 && p[1] == L':')) return p.substr(0, d + 1);  // "\" or "C:\"
    if (d == 1 && p[1] == L':') return p.substr(0, 2);
    return p.substr(0, d);
}

// A backslash is added only when folder doesn't already end in a delimiter; an empty folder gives
// "\name".
std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && IsDelimiter(folder.back())) return folder + name;
    return folder + L"\\" + name;
}

bool SameText(const std::wstring& a, const std::wstring& b)
{
    // Ordinal comparison that ignores case, without locale rules.
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// inner lies below outer (names compared without regard to case, as the file system does).
bool IsInside(const std::wstring& inner, const std::wstring& outer)
{
    std::wstring prefix = outer;
    // The delimiter keeps C:\ab from counting as inside C:\a; a path equal to outer is not inside
    // it either.
    if (!prefix.empty() && !IsDelimiter(prefix.back())) prefix.push_back(L'\\');
    return inner.size() > prefix.size() && SameText(inner.substr(0, prefix.size()), prefix);
}

// Windows refuses what exceeds these limits (programs without long-path support); Wine does not,
// so the limits are checked here and both give the same codes.
int LengthCode(const std::wstring& path)
{
    std::size_t start = 0;
    // Each name between delimiters is checked before the whole length, so a 256-character name
    // reports kShellNameTooLong even when the path is also too long; start goes one past the end
    // to end the loop after the last name.
    while (start <= path.size()) {
        std::size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        if (end - start > kMaxName) return kShellNameTooLong;
        start = end + 1;
    }
    return path.size() > kMaxPath ? kShellPathTooLong : kShellOk;
}

int CodeFor(DWORD error, const std::wstring& path)
{
    // Only these two errors consult the length limits; any other error goes straight through
    // ErrnoFromWin32 and ShellCodeFromErrno.
    if (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_PATH_NOT_FOUND) {
        const int length = LengthCode(path);
        if (length != kShellOk) return length;
    }
    return ShellCodeFromErrno(ErrnoFromWin32(error));
}

int LastCode(const std::wstring& path) { return CodeFor(::GetLastError(), path); }

std::wstring FullPath(const std::wstring& path)
{
    // The first call gives the room needed, terminating zero included; the second must return less
    // than that, or empty is returned.
    const DWORD n = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return {};
    std::wstring out(n, L'\0');
    const DWORD m = ::GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    if (m == 0 || m >= n) return {};
    out.resize(m);
    return StripTrailingDelimiters(out);
}

// The final path of an existing file or folder, through links and junctions; empty when missing.
std::wstring RealPath(const std::wstring& path)
{
    HANDLE h = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring out(1024, L'\0');
    DWORD n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), VOLUME_NAME_DOS);
    // A count at or beyond the buffer size is the room needed, so the call is made once more with
    // that much.
    if (n >= out.size()) {
        out.resize(n + 1);
        n = ::GetFinalPathNameByHandleW(h, out.data(), static_cast<DWORD>(out.size()), VOLUME_NAME_DOS);
    }
    ::CloseHandle(h);
    // When no final path can be had, the plain full path stands in.
    if (n == 0 || n >= out.size()) return FullPath(path);
    out.resize(n);
    if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) out = L"\\\\" + out.substr(8);
    else if (out.rfind(L"\\\\?\\", 0) == 0) out = out.substr(4);
    return StripTrailingDelimiters(out);
}

// Canonical form of a path that may not exist yet: the real path of its deepest existing
// ancestor followed by the missing names.
std::wstring ResolveMaybeMissing(const std::wstring& path)
{
    // With C:\a existing and C:\a\b\c missing, C:\a\b\c asks for C:\a\b, which asks for C:\a,
    // resolves it and appends b, then c; a root ends the recursion as its own parent.
    const std::wstring full = FullPath(path);
    if (full.empty()) return {};
    const std::wstring real = RealPath(full);
    if (!real.empty()) return real;
    const std::wstring parent = DirName(full);
    if (parent == full) return full;
    const std::wstring resolved = ResolveMaybeMissing(parent);
    return resolved.empty() ? std::wstring() : Join(resolved, BaseName(full));
}

bool SameFile(const std::wstring& a, const std::wstring& b)
{
    // Paths name one file when volume serial and file index agree, which holds across links,
    // junctions and different spellings; a path that can't be opened gives false.
    auto id = [](const std::wstring& p, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE h = ::CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
        ::CloseHandle(h);
        return ok;
    };
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return id(a, x) && id(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
           x.nFileIndexLow == y.nFileIndexLow;
}

void ClearReadOnly(const std::wstring& path, DWORD attributes)
{
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
}

std::wstring TempName(const std::wstring& target)
{
    // The counter, shared by all threads, together with the process id mixed with the tick count,
    // gives names like ".report.txt.0000abcd0001" beside report.txt; a long name falls back to
    // ".tavcopy" with the same suffix.
    static std::atomic<unsigned> counter{0};
    wchar_t suffix[40];
    std::swprintf(suffix, 40, L".%08lx%04x", static_cast<unsigned long>(::GetCurrentProcessId() ^ ::GetTickCount()),
                  counter.fetch_add(1) & 0xFFFF);
    std::wstring temp = Join(DirName(target), L"." + BaseName(target) + suffix);
    if (BaseName(temp).size() > kMaxName || temp.size() > kMaxPath) temp = Join(DirName(target), std::wstring(L".tavcopy") + suffix);
    return temp;
}

// Copies a file to `target` through a temporary file beside it that is then moved over the
// target (attributes and times come along with CopyFileExW).
int CopyRegularFile(const std::wstring& source, const std::wstring& target, DWORD copyFlags = 0)
{
    const int length = LengthCode(target);
    if (length != kShellOk) return length;
    const DWORD existing = ::GetFileAttributesW(target.c_str());
    // A real folder at the target is refused; a folder link passes this test.
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_DIRECTORY) && !(existing & FILE_ATTRIBUTE_REPARSE_POINT))
        return kShellDestIsFolder;
    std::wstring temp;
    // COPY_FILE_FAIL_IF_EXISTS keeps a clashing temporary from being overwritten; up to 17 names
    // are tried in all.
    for (int attempt = 0;; ++attempt) {
        temp = TempName(target);
        if (temp.size() > kMaxPath) return kShellPathTooLong;
        if (::CopyFileExW(source.c_str(), temp.c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS | copyFlags)) break;
        const DWORD error = ::GetLastError();
        if ((error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && attempt < 16) continue;
        // A missing source is reported against the source path, every other error against the
        // target.
        return error == ERROR_FILE_NOT_FOUND ? CodeFor(error, source) : CodeFor(error, target);
    }
    // The target's read-only flag is cleared before the replacing move; if the move fails, the
    // temporary is deleted and the target's attributes are put back.
    ClearReadOnly(target, existing);
    if (::MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) return kShellOk;
    const int code = LastCode(target);
    ClearReadOnly(temp, ::GetFileAttributesW(temp.c_str()));
    ::DeleteFileW(temp.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(target.c_str(), existing);
    return code;
}

// Entries other than "." and ".." with the attributes the find calls gave; error is set when the
// listing fails, and a folder with nothing in it gives an empty list with ERROR_SUCCESS.
std::vector<WIN32_FIND_DATAW> ListFolder(const std::wstring& folder, DWORD& error)
{
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW data{};
    HANDLE find = ::FindFirstFileExW(Join(folder, L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    error = ERROR_SUCCESS;
    if (find == INVALID_HANDLE_VALUE) {
        error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;  // an empty drive root
        return entries;
    }
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") entries.push_back(data);
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return entries;
}

// Declared ahead because CopyFolderContent and CopyTree call each other.
int CopyTree(const std::wstring& source, const std::wstring& target);

// Uses a folder, or folder link, already at target or creates one level, then copies each entry;
// the first failure stops the walk and leaves what was copied in place.
int CopyFolderContent(const std::wstring& source, const std::wstring& target)
{
    const int length = LengthCode(target);
    if (length != kShellOk) return length;
    const DWORD a = ::GetFileAttributesW(target.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) {
        if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return kShellDestIsFile;  // a link to a folder counts as the folder
    } else if (!::CreateDirectoryW(target.c_str(), nullptr)) {
        return LastCode(target);
    }
    DWORD error = ERROR_SUCCESS;
    const std::vector<WIN32_FIND_DATAW> entries = ListFolder(source, error);
    if (error != ERROR_SUCCESS) return CodeFor(error, source);
    for (const WIN32_FIND_DATAW& e : entries) {
        const int code = CopyTree(Join(source, e.cFileName), Join(target, e.cFileName));
        if (code != kShellOk) return code;
    }
    return kShellOk;
}

int CopyTree(const std::wstring& source, const std::wstring& target)
{
    const DWORD a = ::GetFileAttributesW(source.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return LastCode(source);
    // Reparse points are checked first: folder links are skipped and file links are copied as
    // links with COPY_FILE_COPY_SYMLINK.
    if (a & FILE_ATTRIBUTE_REPARSE_POINT) {
        if (a & FILE_ATTRIBUTE_DIRECTORY) return kShellOk;  // folder links and junctions are left out
        return CopyRegularFile(source, target, COPY_FILE_COPY_SYMLINK);
    }
    if (a & FILE_ATTRIBUTE_DIRECTORY) return CopyFolderContent(source, target);
    // Devices are skipped without error.
    if (a & FILE_ATTRIBUTE_DEVICE) return kShellOk;
    return CopyRegularFile(source, target);
}

// Missing ancestors are created first, the deepest level last; an existing folder is success and
// an existing non-folder gives kShellDestIsFile.
int MakeFolders(const std::wstring& path)
{
    const int length = LengthCode(path);
    if (length != kShellOk) return length;
    const DWORD a = ::GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) ? kShellOk : kShellDestIsFile;
    const std::wstring parent = DirName(path);
    if (parent != path && !parent.empty() && parent != L".") {
        const int code = MakeFolders(parent);
        if (code != kShellOk) return code;
    }
    // ERROR_ALREADY_EXISTS is accepted, since the folder may have appeared after the check above.
    if (!::CreateDirectoryW(path.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) return LastCode(path);
    return kShellOk;
}

// Removes everything inside the folder, never following links.
int DeleteContent(const std::wstring& folder)
{
    // Read-only is cleared before each removal; a folder link is removed as an entry with
    // RemoveDirectoryW, leaving its target alone; an entry already gone is no error; any other
    // failure stops the walk.
    DWORD error = ERROR_SUCCESS;
    const std::vector<WIN32_FIND_DATAW> entries = ListFolder(folder, error);
    if (error != ERROR_SUCCESS) return CodeFor(error, folder);
    for (const WIN32_FIND_DATAW& e : entries) {
        const std::wstring path = Join(folder, e.cFileName);
        ClearReadOnly(path, e.dwFileAttributes);
        if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!(e.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                const int code = DeleteContent(path);
                if (code != kShellOk) return code;
            }
            if (!::RemoveDirectoryW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) return LastCode(path);
        } else if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            return LastCode(path);
        }
    }
    return kShellOk;
}

}  // namespace

// Copies source into target as target\name, name being source's last component: C:\src\data copied
// to D:\bak becomes D:\bak\data.
int ShellCopyFolder(const std::string& sourceArg, const std::string& targetArg)
{
    if (sourceArg.empty() || targetArg.empty()) return kShellInvalidPath;
    const std::wstring source = StripTrailingDelimiters(Widen(sourceArg));
    const std::wstring target = StripTrailingDelimiters(Widen(targetArg));
    const int length = LengthCode(source);
    if (length != kShellOk) return length;
    const DWORD a = ::GetFileAttributesW(source.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return LastCode(source);
    const std::wstring name = BaseName(source);
    // Roots and the names ".", ".." are refused after the existence check, so a missing path
    // reports its lookup error first.
    if (IsDriveRoot(source) || source == L"\\" || source == L"/") return kShellRootSource;
    if (name.empty() || name == L"." || name == L"..") return kShellInvalidPath;

    if (a & FILE_ATTRIBUTE_DIRECTORY) {
        const std::wstring realSource = RealPath(source);
        const std::wstring realTarget = ResolveMaybeMissing(target);
        if (realSource.empty() || realTarget.empty()) return kShellInvalidPath;
        // Landing on the source itself gives kShellSameFile; a target that is the source or lies
        // inside it gives kShellDestInsideSource, since the copy would write into what it reads.
        if (SameText(Join(realTarget, name), realSource)) return kShellSameFile;
        if (SameText(realTarget, realSource) || IsInside(realTarget, realSource)) return kShellDestInsideSource;
    }

    // MakeFolders creates target and its missing ancestors before anything is copied.
    const int made = MakeFolders(target);
    if (made != kShellOk) return made;
    // For a file source, a destination that is already the same file is refused.
    if (!(a & FILE_ATTRIBUTE_DIRECTORY) && SameFile(source, Join(target, name))) return kShellSameFile;
    return CopyTree(source, Join(target, name));
}

// Deletes a file, a folder link (only the link) or a whole folder tree; roots and last names ".",
// ".." are refused.
int ShellDeleteFolder(const std::string& pathArg)
{
    if (pathArg.empty()) return kShellInvalidPath;
    const std::wstring path = StripTrailingDelimiters(Widen(pathArg));
    if (IsDriveRoot(path) || path == L"\\" || path == L"/") return kShellRootSource;
    // "x\.." is x's parent: the emptying would reach far beyond the folder the caller named.
    const std::wstring name = BaseName(path);
    if (name.empty() || name == L"." || name == L"..") return kShellInvalidPath;
    const DWORD a = ::GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return LastCode(path);
    // Read-only is cleared first so that DeleteFileW or RemoveDirectoryW can remove the entry.
    ClearReadOnly(path, a);
    if (!(a & FILE_ATTRIBUTE_DIRECTORY)) return ::DeleteFileW(path.c_str()) ? kShellOk : LastCode(path);
    if (!(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
        const int code = DeleteContent(path);
        if (code != kShellOk) return code;
    }
    return ::RemoveDirectoryW(path.c_str()) ? kShellOk : LastCode(path);
}

// Copies one file over target through CopyRegularFile; false for an empty path, a missing or
// folder source, a folder target or a failed copy.
bool CopyFileReplacing(const std::string& sourceArg, const std::string& targetArg)
{
    if (sourceArg.empty() || targetArg.empty()) return false;
    const std::wstring source = Widen(sourceArg);
    const std::wstring target = Widen(targetArg);
    const DWORD a = ::GetFileAttributesW(source.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    const DWORD t = ::GetFileAttributesW(target.c_str());
    if (t != INVALID_FILE_ATTRIBUTES) {
        if (t & FILE_ATTRIBUTE_DIRECTORY) return false;
        if (SameFile(source, target)) return true;  // already the same file
    }
    return CopyRegularFile(source, target) == kShellOk;
}
