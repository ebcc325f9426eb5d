/*
 * Maps an archive-layer error code back to its message by building that code's exception and
 * taking its Message().
 */
#include "zip/ArchiveErrors.h"

std::string AbErrorMessage(int code)
{
    switch (code) {
    case 1: return EAbZipVersion().Message();
    case 2: return EAbZipInvalidMethod().Message();
    case 4: return EAbZipInvalidPassword().Message();
    case 9: return EAbUserAbort().Message();
    case 15: return EAbNoSuchDirectory().Message();
    // Code 16 gets only the fixed prefix, since the inflate exception needs a cause that a bare
    // code cannot supply.
    case 16: return "Inflate error";
    case 17: return EAbBadStream().Message();
    case 19: return EAbZipBadCRC().Message();
    case 21: return EAbFileNotFound().Message();
    case 22: return EAbZipInvalidLFH().Message();
    case 23: return EAbNoArchive().Message();
    case 24: return EAbZipInvalid().Message();
    case 28: return EAbUnhandledType().Message();
    case 40: return EAbUnsafeEntryName().Message();
    case 41: return EAbZipOverlappingEntries().Message();
    case 42: return EAbZipSizeMismatch().Message();
    // Any code with no archive exception, zero included, gives an empty string.
    default: return {};
    }
}
