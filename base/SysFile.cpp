#include "SysFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <share.h>

#include "CodePage.h"
#else
#include <sys/file.h>
#include <unistd.h>
#endif

int OpenFileDescriptor(const std::string& path, TOpenFor how)
{
    int flags = 0;
    switch (how) {
    case TOpenFor::Read: flags = O_RDONLY; break;
    case TOpenFor::Write: flags = O_WRONLY; break;
    case TOpenFor::ReadWrite: flags = O_RDWR; break;
    case TOpenFor::Create: flags = O_RDWR | O_CREAT | O_TRUNC; break;
    }
#ifdef _WIN32
    const std::u16string units = Utf8ToUtf16(path);
    const std::wstring wide(units.begin(), units.end());
    // The share mode does what the advisory lock does on Linux, but enforced: writers are kept out.
    const int share = how == TOpenFor::Create ? _SH_DENYWR : _SH_DENYNO;
    int fd = -1;
    const errno_t rc = ::_wsopen_s(&fd, wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, share, _S_IREAD | _S_IWRITE);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    return fd;
#else
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
    // Others may read while we write, nobody else may write.
    if (fd >= 0 && how == TOpenFor::Create) ::flock(fd, LOCK_EX | LOCK_NB);
    return fd;
#endif
}
