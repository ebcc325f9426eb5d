#include "FolderOps.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string StripTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string BaseName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// ENAMETOOLONG means either one name is longer than NAME_MAX or the whole path longer than PATH_MAX.
int NameTooLongCode(const std::string& path)
{
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        if (end - start > NAME_MAX) return kShellNameTooLong;
        start = end + 1;
    }
    return kShellPathTooLong;
}

int CodeForPath(int e, const std::string& path)
{
    return e == ENAMETOOLONG ? NameTooLongCode(path) : ShellCodeFromErrno(e);
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the bytes of `in` into `out` (both open); errno is left set on failure.
bool CopyContent(int in, int out)
{
    // copy_file_range lets the kernel move the data (or share extents); fall back to read/write
    // where it is not supported between these file systems.
    for (;;) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0) return true;
        if (n > 0) continue;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL) break;
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n))) return false;
    }
}

// Copies a regular file to `target` through a temporary file beside it that is then renamed over
// the target. Returns a shell code. `sourceStat` gives the mode and times to keep.
int CopyRegularFile(const std::string& source, const struct stat& sourceStat, const std::string& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return CodeForPath(errno, source);
    std::string temp = JoinPath(DirName(target), "." + BaseName(target) + ".XXXXXX");
    if (temp.size() >= PATH_MAX) {
        ::close(in);
        return kShellPathTooLong;
    }
    if (BaseName(temp).size() > NAME_MAX) {
        // The temporary name is longer than the target's; fall back to a short one.
        temp = JoinPath(DirName(target), ".tavcopy.XXXXXX");
    }
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        const int e = errno;
        ::close(in);
        return CodeForPath(e, target);
    }
    int code = kShellOk;
    if (!CopyContent(in, out)) code = CodeForPath(errno, target);
    if (code == kShellOk && ::fchmod(out, sourceStat.st_mode & 07777) != 0) code = ShellCodeFromErrno(errno);
    if (code == kShellOk) {
        const timespec times[2] = {sourceStat.st_atim, sourceStat.st_mtim};
        ::futimens(out, times);  // times are kept when possible, a failure is not fatal
    }
    if (::close(out) != 0 && code == kShellOk) code = ShellCodeFromErrno(errno);
    ::close(in);
    if (code == kShellOk && ::rename(temp.c_str(), target.c_str()) != 0) {
        const int e = errno;
        struct stat st {};
        if ((e == EISDIR || e == ENOTEMPTY || e == EEXIST) && ::lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            code = kShellDestIsFolder;
        else
            code = CodeForPath(e, target);
    }
    if (code != kShellOk) ::unlink(temp.c_str());
    return code;
}

int CopyLink(const std::string& source, const std::string& target)
{
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
    if (n < 0) return CodeForPath(errno, source);
    link.resize(static_cast<std::size_t>(n));
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return kShellDestIsFolder;
        if (::unlink(target.c_str()) != 0) return CodeForPath(errno, target);
    }
    if (::symlink(link.c_str(), target.c_str()) != 0) return CodeForPath(errno, target);
    return kShellOk;
}

int CopyTree(const std::string& source, const std::string& target);

int CopyFolderContent(const std::string& source, const struct stat& sourceStat, const std::string& target)
{
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // A link in the destination is followed only when it leads to a folder.
            if (::stat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kShellDestIsFile;
        } else if (!S_ISDIR(st.st_mode)) {
            return kShellDestIsFile;
        }
    } else if (errno != ENOENT) {
        return CodeForPath(errno, target);
    } else if (::mkdir(target.c_str(), (sourceStat.st_mode & 07777) | S_IRWXU) != 0) {
        return CodeForPath(errno, target);
    }

    DIR* dir = ::opendir(source.c_str());
    if (dir == nullptr) return CodeForPath(errno, source);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : names) {
        const int code = CopyTree(JoinPath(source, name), JoinPath(target, name));
        if (code != kShellOk) return code;
    }
    return kShellOk;
}

int CopyTree(const std::string& source, const std::string& target)
{
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return CodeForPath(errno, source);
    if (S_ISDIR(st.st_mode)) return CopyFolderContent(source, st, target);
    if (S_ISLNK(st.st_mode)) return CopyLink(source, target);
    if (S_ISREG(st.st_mode)) {
        struct stat dst {};
        if (::lstat(target.c_str(), &dst) == 0 && S_ISDIR(dst.st_mode)) return kShellDestIsFolder;
        return CopyRegularFile(source, st, target);
    }
    return kShellOk;  // pipes, devices and sockets are not copied
}

int MakeFolders(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? kShellOk : kShellDestIsFile;
    if (errno != ENOENT) return CodeForPath(errno, path);
    const std::string parent = DirName(path);
    if (parent != path) {
        const int code = MakeFolders(parent);
        if (code != kShellOk) return code;
    }
    if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return CodeForPath(errno, path);
    return kShellOk;
}

// Removes everything inside the open folder `fd` (closed on return), without following links.
int DeleteContent(int fd, const std::string& path)
{
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        const int e = errno;
        ::close(fd);
        return CodeForPath(e, path);
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    int code = kShellOk;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) continue;
            code = CodeForPath(errno, JoinPath(path, name));
            break;
        }
        if (S_ISDIR(st.st_mode)) {
            // A read-only folder must become writable before its entries can go.
            if ((st.st_mode & S_IWUSR) == 0) ::fchmodat(fd, name.c_str(), (st.st_mode & 07777) | S_IRWXU, 0);
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) {
                code = CodeForPath(errno, JoinPath(path, name));
                break;
            }
            code = DeleteContent(sub, JoinPath(path, name));
            if (code != kShellOk) break;
            if (::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) {
                code = CodeForPath(errno, JoinPath(path, name));
                break;
            }
        } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
            code = CodeForPath(errno, JoinPath(path, name));
            break;
        }
    }
    ::closedir(dir);
    return code;
}

bool IsInside(const std::string& inner, const std::string& outer)
{
    if (outer == "/") return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 && inner[outer.size()] == '/';
}

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) return {};
    return buf;
}

// Canonical form of a path that may not exist yet: the real path of its deepest existing
// ancestor followed by the missing names (so a target that would be created inside the source
// is recognised before anything is created).
std::string ResolveMaybeMissing(const std::string& path)
{
    const std::string real = RealPath(path);
    if (!real.empty()) return real;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return RealPath(".") + "/" + path;
    const std::string name = path.substr(slash + 1);
    const std::string parent = ResolveMaybeMissing(slash == 0 ? "/" : path.substr(0, slash));
    if (parent.empty() || name.empty() || name == ".") return parent;
    if (name == "..") return DirName(parent);
    return JoinPath(parent, name);
}

}  // namespace

int ShellCopyFolder(const std::string& sourceArg, const std::string& targetArg)
{
    if (sourceArg.empty() || targetArg.empty()) return kShellInvalidPath;
    const std::string source = StripTrailingSlashes(sourceArg);
    const std::string target = StripTrailingSlashes(targetArg);
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) return CodeForPath(errno, source);
    const std::string name = BaseName(source);
    if (name.empty() || name == "." || name == "..") return source == "/" ? kShellRootSource : kShellInvalidPath;

    if (S_ISDIR(st.st_mode)) {
        const std::string realSource = RealPath(source);
        const std::string realTarget = ResolveMaybeMissing(target);
        if (realSource.empty() || realTarget.empty()) return kShellInvalidPath;
        if (JoinPath(realTarget, name) == realSource) return kShellSameFile;
        if (realTarget == realSource || IsInside(realTarget, realSource)) return kShellDestInsideSource;
    }

    const int made = MakeFolders(target);
    if (made != kShellOk) return made;

    if (S_ISREG(st.st_mode)) {
        struct stat dst {};
        if (::stat(JoinPath(target, name).c_str(), &dst) == 0 && dst.st_dev == st.st_dev && dst.st_ino == st.st_ino)
            return kShellSameFile;
    }
    return CopyTree(source, JoinPath(target, name));
}

int ShellDeleteFolder(const std::string& pathArg)
{
    if (pathArg.empty()) return kShellInvalidPath;
    const std::string path = StripTrailingSlashes(pathArg);
    if (path == "/") return kShellRootSource;
    // "x/.." is x's parent and "/." the root: the emptying below would reach far beyond the
    // folder the caller named, and the final rmdir would fail only after it.
    const std::string name = BaseName(path);
    if (name == "." || name == "..") return kShellInvalidPath;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return CodeForPath(errno, path);
    if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 ? kShellOk : CodeForPath(errno, path);
    if ((st.st_mode & S_IWUSR) == 0) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return CodeForPath(errno, path);
    const int code = DeleteContent(fd, path);
    if (code != kShellOk) return code;
    if (::rmdir(path.c_str()) != 0) return CodeForPath(errno, path);
    return kShellOk;
}

bool CopyFileReplacing(const std::string& source, const std::string& target)
{
    struct stat st {};
    if (source.empty() || target.empty() || ::stat(source.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    struct stat dst {};
    if (::stat(target.c_str(), &dst) == 0) {
        if (S_ISDIR(dst.st_mode)) return false;
        if (dst.st_dev == st.st_dev && dst.st_ino == st.st_ino) return true;  // already the same file
    }
    // The source may be a link to a file (it is followed); open it as the file it leads to.
    const std::string real = RealPath(source);
    if (real.empty()) return false;
    return CopyRegularFile(real, st, target) == kShellOk;
}
