#pragma once
// Byte streams shared by the components: the HTTP client writes response bodies into them,
// the archive reader reads archives from them and writes entries into them.
#include <cstdint>
#include <string>
#include <vector>

#include "Exception.h"

TAV_DECLARE_EXCEPTION(EStreamError, Exception);
TAV_DECLARE_EXCEPTION(EFilerError, EStreamError);
TAV_DECLARE_EXCEPTION(EReadError, EFilerError);    // "Stream read error"
TAV_DECLARE_EXCEPTION(EWriteError, EFilerError);   // "Stream write error"
TAV_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
TAV_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);  // "Cannot create file \"%s\". %s"
TAV_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);    // "Cannot open file \"%s\". %s"

// An operating-system I/O failure with its error number (errno).
class EInOutError : public Exception {
public:
    EInOutError(std::string message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    const char* ClassName() const noexcept override { return "EInOutError"; }
    int ErrorCode;
};

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Writes up to count bytes; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    // Sets the size: a file is extended (or cut) at once. The position is kept unless it lies
    // beyond the new end, where it moves to the end.
    virtual void SetSize(std::int64_t newSize) = 0;
    virtual std::int64_t Size();

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }

    // Exact-count forms: raise EReadError "Stream read error" / EWriteError "Stream write error"
    // when fewer bytes move.
    void ReadBuffer(void* buffer, std::int64_t count);
    void WriteBuffer(const void* buffer, std::int64_t count);

    // Copies count bytes from source's current position; count 0 copies the whole source from
    // its start. Returns the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// Growable in-memory stream.
class TMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t Size() override { return FSize; }

    std::uint8_t* Memory() { return FData.data(); }
    const std::uint8_t* Memory() const { return FData.data(); }
    std::string AsString() const { return std::string(reinterpret_cast<const char*>(FData.data()), static_cast<std::size_t>(FSize)); }
    void Clear();
    void SetCapacity(std::int64_t capacity);
    void LoadFromFile(const std::string& path);  // raises EFOpenError / EReadError
    void SaveToFile(const std::string& path);    // raises EFCreateError / EWriteError

private:
    std::vector<std::uint8_t> FData;  // capacity; FSize bytes are valid
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
};

// File open modes (values as the product's file layer uses them).
enum : std::uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,  // create or truncate, open for reading and writing, exclusive write
};

// Stream over an operating-system file. fmCreate creates (or truncates) the file;
// the share flags are advisory on Linux (an exclusive-write create takes a write lock).
class TFileStream : public TStream {
public:
    TFileStream(const std::string& fileName, std::uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t newSize) override;
    std::int64_t Size() override;

    const std::string& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

private:
    std::string FFileName;
    int FHandle = -1;
};
