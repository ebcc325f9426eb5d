#include "SocketErrors.h"

#include <cerrno>
#include <netdb.h>

// Only on POSIX systems: Windows reports these codes itself.

int WsaErrorFromErrno(int e)
{
    switch (e) {
    case EINTR: return 10004;            // WSAEINTR
    case EBADF: return 10009;            // WSAEBADF
    case EACCES: return 10013;           // WSAEACCES
    case EFAULT: return 10014;           // WSAEFAULT
    case EINVAL: return 10022;           // WSAEINVAL
    case EMFILE: return 10024;           // WSAEMFILE
    case EWOULDBLOCK: return 10035;      // WSAEWOULDBLOCK (EAGAIN is the same value on Linux)
    case EINPROGRESS: return 10036;      // WSAEINPROGRESS
    case EALREADY: return 10037;         // WSAEALREADY
    case ENOTSOCK: return 10038;         // WSAENOTSOCK
    case EDESTADDRREQ: return 10039;     // WSAEDESTADDRREQ
    case EMSGSIZE: return 10040;         // WSAEMSGSIZE
    case EPROTOTYPE: return 10041;       // WSAEPROTOTYPE
    case ENOPROTOOPT: return 10042;      // WSAENOPROTOOPT
    case EPROTONOSUPPORT: return 10043;  // WSAEPROTONOSUPPORT
    case ESOCKTNOSUPPORT: return 10044;  // WSAESOCKTNOSUPPORT
    case EOPNOTSUPP: return 10045;       // WSAEOPNOTSUPP
    case EPFNOSUPPORT: return 10046;     // WSAEPFNOSUPPORT
    case EAFNOSUPPORT: return 10047;     // WSAEAFNOSUPPORT
    case EADDRINUSE: return 10048;       // WSAEADDRINUSE
    case EADDRNOTAVAIL: return 10049;    // WSAEADDRNOTAVAIL
    case ENETDOWN: return 10050;         // WSAENETDOWN
    case ENETUNREACH: return 10051;      // WSAENETUNREACH
    case ENETRESET: return 10052;        // WSAENETRESET
    case ECONNABORTED: return 10053;     // WSAECONNABORTED
    case ECONNRESET: return 10054;       // WSAECONNRESET
    case ENOBUFS: return 10055;          // WSAENOBUFS
    case EISCONN: return 10056;          // WSAEISCONN
    case ENOTCONN: return 10057;         // WSAENOTCONN
    case EPIPE: return 10058;            // WSAESHUTDOWN: writing after the peer closed
    case ESHUTDOWN: return 10058;        // WSAESHUTDOWN
    case ETOOMANYREFS: return 10059;     // WSAETOOMANYREFS
    case ETIMEDOUT: return 10060;        // WSAETIMEDOUT
    case ECONNREFUSED: return 10061;     // WSAECONNREFUSED
    case ELOOP: return 10062;            // WSAELOOP
    case ENAMETOOLONG: return 10063;     // WSAENAMETOOLONG
    case EHOSTDOWN: return 10064;        // WSAEHOSTDOWN
    case EHOSTUNREACH: return 10065;     // WSAEHOSTUNREACH
    case ENOTEMPTY: return 10066;        // WSAENOTEMPTY
    default: return 10000 + e;
    }
}

int WsaErrorFromGai(int gaiResult, int errnoValue)
{
    switch (gaiResult) {
    case 0: return 0;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
        return 11001;  // WSAHOST_NOT_FOUND
    case EAI_AGAIN: return 11002;  // WSATRY_AGAIN
    case EAI_FAMILY: return 10047;
    case EAI_SOCKTYPE: return 10044;
    case EAI_MEMORY: return 10055;
    case EAI_SYSTEM: return WsaErrorFromErrno(errnoValue);
    default: return 11003;  // WSANO_RECOVERY
    }
}
