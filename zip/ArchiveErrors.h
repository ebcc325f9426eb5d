#pragma once
// Exceptions of the archive layer. Every one carries an ErrorCode next to its message; the
// extractor reports it with the archive-layer error class when an entry fails.
//
// Code  Class                   Message
//    1  EAbZipVersion           "Cannot extract file - newer version required"
//    2  EAbZipInvalidMethod     "Cannot extract file - unsupported compression method"
//    4  EAbZipInvalidPassword   "Cannot extract file - invalid password"
//    9  EAbUserAbort            "Process aborted by user"
//   15  EAbNoSuchDirectory      "Directory does not exist"
//   16  EAbInflateError         "Inflate error: " + the decoder's cause
//   17  EAbBadStream            "Invalid Stream"
//   19  EAbZipBadCRC            "Failed CRC Check"
//   21  EAbFileNotFound         "File not found"
//   22  EAbZipInvalidLFH        "Invalid Local File Header entry"
//   23  EAbNoArchive            "Archive does not exist - Filename is blank"
//   24  EAbZipInvalid           "Invalid file - not a PKZip file"
//   28  EAbUnhandledType        "Unhandled Archive Type"
//   40  EAbUnsafeEntryName      "Entry name leads outside the base directory"
//   41  EAbZipOverlappingEntries "Invalid file - entries overlap"
//   42  EAbZipSizeMismatch      "Cannot extract file - size differs from the declared size"
#include <string>

#include "base/Exception.h"


class EAbException : public Exception {
public:
    EAbException(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const noexcept override { return "EAbException"; }
    int ErrorCode;
};

// Declares an archive exception with its fixed code and message.
#define TAV_DECLARE_AB_EXCEPTION(Name, Code, Text)                               \
    class Name : public EAbException {                                           \
    public:                                                                      \
        Name() : EAbException(Text, Code) {}                                     \
        const char* ClassName() const noexcept override { return #Name; }       \
    }

TAV_DECLARE_AB_EXCEPTION(EAbZipVersion, 1, "Cannot extract file - newer version required");
TAV_DECLARE_AB_EXCEPTION(EAbZipInvalidMethod, 2,
                         "Cannot extract file - unsupported compression method");
TAV_DECLARE_AB_EXCEPTION(EAbZipInvalidPassword, 4, "Cannot extract file - invalid password");
TAV_DECLARE_AB_EXCEPTION(EAbUserAbort, 9, "Process aborted by user");
TAV_DECLARE_AB_EXCEPTION(EAbNoSuchDirectory, 15, "Directory does not exist");
TAV_DECLARE_AB_EXCEPTION(EAbBadStream, 17, "Invalid Stream");
TAV_DECLARE_AB_EXCEPTION(EAbZipBadCRC, 19, "Failed CRC Check");
TAV_DECLARE_AB_EXCEPTION(EAbFileNotFound, 21, "File not found");
TAV_DECLARE_AB_EXCEPTION(EAbZipInvalidLFH, 22, "Invalid Local File Header entry");
TAV_DECLARE_AB_EXCEPTION(EAbNoArchive, 23, "Archive does not exist - Filename is blank");
TAV_DECLARE_AB_EXCEPTION(EAbZipInvalid, 24, "Invalid file - not a PKZip file");
TAV_DECLARE_AB_EXCEPTION(EAbUnhandledType, 28, "Unhandled Archive Type");
TAV_DECLARE_AB_EXCEPTION(EAbUnsafeEntryName, 40, "Entry name leads outside the base directory");
// Two entries whose local headers or data share bytes: the trick that makes a small archive
// unpack into gigabytes. The whole archive is refused.
TAV_DECLARE_AB_EXCEPTION(EAbZipOverlappingEntries, 41, "Invalid file - entries overlap");
// An entry whose data decodes to more or fewer bytes than its declared uncompressed size, or a
// stored entry whose two sizes differ.
TAV_DECLARE_AB_EXCEPTION(EAbZipSizeMismatch, 42, "Cannot extract file - size differs from the declared size");

// A malformed deflate stream; the message names the cause ("Inflate error: invalid distance code").
class EAbInflateError : public EAbException {
public:
    explicit EAbInflateError(const std::string& cause) : EAbException("Inflate error: " + cause, 16) {}
    const char* ClassName() const noexcept override { return "EAbInflateError"; }
};

// The message an archive-layer error code stands for, as its exception carries it (for 16 only
// "Inflate error": the cause is the exception's own); empty for a code of no archive exception.
std::string AbErrorMessage(int code);
