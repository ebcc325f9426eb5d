#include "TempFolder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TPrivateFolderResult CreatePrivateFolder(const std::string& pathArg)
{
    std::string path = pathArg;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return TPrivateFolderResult::Failed;

    if (::mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; 0700 is what we want, no less.
        ::chmod(path.c_str(), 0700);
        return TPrivateFolderResult::Created;
    }
    if (errno != EEXIST) return TPrivateFolderResult::Failed;

    // Open without following a link, then judge what was opened (no window between check and use).
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return (errno == ELOOP || errno == ENOTDIR) ? TPrivateFolderResult::Refused : TPrivateFolderResult::Failed;
    struct stat st {};
    TPrivateFolderResult result = TPrivateFolderResult::Existing;
    if (::fstat(fd, &st) != 0) result = TPrivateFolderResult::Failed;
    else if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) result = TPrivateFolderResult::Refused;
    else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) result = TPrivateFolderResult::Failed;
    ::close(fd);
    return result;
}
