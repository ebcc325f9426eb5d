/*
 * Maps an errno value to a shell result code, several errors sharing one code; EDQUOT is mapped
 * only where the system defines it, and unknown values give kShellUnspecified.
 */
#include "FolderOps.h"

#include <cerrno>

int ShellCodeFromErrno(int e)
{
    switch (e) {
    case 0: return kShellOk;
    case ENOENT:
    case ENOTDIR:
    case EINVAL:
    case ELOOP: return kShellInvalidPath;
    case EACCES:
    case EPERM: return kShellAccessDenied;
    case ENAMETOOLONG: return kShellPathTooLong;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return kShellNoSpace;
    case EISDIR: return kShellDestIsFolder;
    default: return kShellUnspecified;
    }
}
