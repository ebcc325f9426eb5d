/*
 * Gives streams one byte-oriented interface: the base class builds whole-buffer reads and writes,
 * size queries and copying on top of the virtual Read, Write and Seek each subclass supplies. The
 * memory stream keeps its bytes in a vector whose length is the capacity, with a separate logical
 * size and a position that may run past that size. The file stream wraps a descriptor, retries
 * interrupted system calls, and turns failures into exceptions carrying the errno text. Sizing a
 * file reserves disk space first and refuses or undoes growth the volume cannot hold.
 */
#include "Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include "Format.h"
#include "SysFile.h"

// ---- TStream ----

std::int64_t TStream::Size()
{
    // Works for any stream that can seek: the seek to the end reports the size, and the saved
    // position is restored afterwards.
    const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t n = Read(p, count);
        // A read of zero or less means the stream ran out before count bytes arrived, so a short
        // stream throws instead of returning partial data.
        if (n <= 0) throw EReadError("Stream read error");
        p += n;
        count -= n;
    }
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const std::int64_t n = Write(p, count);
        // A write that makes no progress would loop forever, so it throws.
        if (n <= 0) throw EWriteError("Stream write error");
        p += n;
        count -= n;
    }
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    // A count of zero means the whole source: it is rewound and all of its bytes are copied.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    constexpr std::int64_t kBlock = 1 << 16;
    // The buffer holds at most 64 KiB; a count of 100000 copies 65536 bytes, then 34464.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(std::min(count, kBlock)));
    const std::int64_t total = count;
    while (count > 0) {
        const std::int64_t n = std::min(count, kBlock);
        source.ReadBuffer(block.data(), n);
        WriteBuffer(block.data(), n);
        count -= n;
    }
    return total;
}

// ---- TMemoryStream ----

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    // Reading at or past the end returns 0, which ReadBuffer reports as an error.
    if (count <= 0 || FPosition >= FSize) return 0;
    const std::int64_t n = std::min(count, FSize - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0) return 0;
    const std::int64_t end = FPosition + count;
    if (end > static_cast<std::int64_t>(FData.size())) {
        // Grow geometrically so that many small writes stay linear.
        const std::int64_t grown = std::max<std::int64_t>(end, static_cast<std::int64_t>(FData.size()) * 3 / 2);
        SetCapacity(grown);
    }
    // Bytes between the old end and a position set beyond it read as zeros, never as stale data
    // left in the buffer by an earlier, larger content.
    if (FPosition > FSize) std::memset(FData.data() + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
    std::memcpy(FData.data() + FPosition, buffer, static_cast<std::size_t>(count));
    FPosition = end;
    FSize = std::max(FSize, end);
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = FPosition;
    else if (origin == TSeekOrigin::soEnd) base = FSize;
    // Only negative positions are clamped; a position beyond the end is kept, and the next Write
    // zero-fills the gap.
    FPosition = std::max<std::int64_t>(0, base + offset);
    return FPosition;
}

void TMemoryStream::SetCapacity(std::int64_t capacity)
{
    // Capacity only ever grows here; a smaller request leaves the buffer as it is.
    if (capacity < 0 || static_cast<std::uint64_t>(capacity) > FData.max_size())
        throw EStreamError("Out of memory while expanding memory stream");
    if (capacity > static_cast<std::int64_t>(FData.size())) FData.resize(static_cast<std::size_t>(capacity));
}

void TMemoryStream::SetSize(std::int64_t newSize)
{
    if (newSize < 0) newSize = 0;
    SetCapacity(newSize);
    // Bytes exposed by growing may hold old content from before a shrink, so they are zeroed.
    if (newSize > FSize) std::memset(FData.data() + FSize, 0, static_cast<std::size_t>(newSize - FSize));
    FSize = newSize;
    if (FPosition > FSize) FPosition = FSize;
}

void TMemoryStream::Clear()
{
    FData.clear();
    // Unlike SetSize, Clear gives the memory back.
    FData.shrink_to_fit();
    FSize = 0;
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path)
{
    TFileStream file(path, fmOpenRead | fmShareDenyWrite);
    const std::int64_t size = file.Size();
    // SetSize makes the buffer large enough before the whole file is read straight into it.
    SetSize(size);
    FPosition = 0;
    if (size > 0) file.ReadBuffer(FData.data(), size);
}

void TMemoryStream::SaveToFile(const std::string& path)
{
    TFileStream file(path, fmCreate);
    // Only the logical size is written, never the spare capacity.
    if (FSize > 0) file.WriteBuffer(FData.data(), FSize);
}

// ---- TFileStream ----

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : FFileName(fileName)
{
    // Create mode is recognised whether passed alone or with other flags in the low byte, as long
    // as the high byte matches fmCreate.
    if (mode == fmCreate || (mode & 0xFF00) == fmCreate) {
        FHandle = OpenFileDescriptor(fileName, TOpenFor::Create);
        if (FHandle < 0) {
            // errno is saved before Format and strerror run, since they may change it.
            const int err = errno;
            throw EFCreateError(Format("Cannot create file \"%s\". %s", fileName.c_str(), std::strerror(err)));
        }
        return;
    }
    TOpenFor how = TOpenFor::Read;
    // The two low bits select the access; any other value opens for reading.
    switch (mode & 0x0003) {
    case fmOpenWrite: how = TOpenFor::Write; break;
    case fmOpenReadWrite: how = TOpenFor::ReadWrite; break;
    default: break;
    }
    FHandle = OpenFileDescriptor(fileName, how);
    if (FHandle < 0) {
        const int err = errno;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(err)));
    }
    struct stat st {};
    // A directory can be opened for reading on POSIX, so it is rejected here; the descriptor is
    // closed because a throwing constructor never runs the destructor.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError(Format("Cannot open file \"%s\". %s", fileName.c_str(), std::strerror(EISDIR)));
    }
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0) ::close(FHandle);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count)
{
    auto* p = static_cast<std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        // Each call is capped at 1 GiB; EINTR is retried, and end of file ends the loop with a
        // short count.
        const ssize_t n = ::read(FHandle, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw EInOutError(Format("I/O error %d reading \"%s\": %s", err, FFileName.c_str(), std::strerror(err)), err);
        }
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count)
{
    const auto* p = static_cast<const std::uint8_t*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, p + done, static_cast<std::size_t>(std::min<std::int64_t>(count - done, 1 << 30)));
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            throw EInOutError(Format("I/O error %d writing \"%s\": %s", err, FFileName.c_str(), std::strerror(err)), err);
        }
        // A write that returns zero ends the loop, and the short count lets WriteBuffer throw.
        if (n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    int whence = SEEK_SET;
    if (origin == TSeekOrigin::soCurrent) whence = SEEK_CUR;
    else if (origin == TSeekOrigin::soEnd) whence = SEEK_END;
    // Failures throw instead of returning -1, so callers always get a valid new position.
    const off_t result = ::lseek(FHandle, static_cast<off_t>(offset), whence);
    if (result < 0) {
        const int err = errno;
        throw EInOutError(Format("I/O error %d seeking in \"%s\": %s", err, FFileName.c_str(), std::strerror(err)), err);
    }
    return result;
}

std::int64_t TFileStream::Size()
{
    struct stat st {};
    // fstat gives the size without moving the position; the seek-based base version is used only
    // if fstat fails.
    if (::fstat(FHandle, &st) != 0) return TStream::Size();
    return st.st_size;
}

#ifdef _WIN32
namespace {

// Moves the end of the file through its handle: NTFS allocates the clusters at once (a full disk
// fails here) without writing the grown part. The C runtime's _chsize_s writes it out in small
// pieces, which made every reservation of a download slow (under Wine by far).
int SetEndOfFileAt(int fd, std::int64_t size)
{
    // Saves the file pointer, moves it to size, sets the end there, then puts the pointer back. It
    // returns 0 on success, else an errno value mapped from the Windows error.
    HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    if (h == INVALID_HANDLE_VALUE) return EBADF;
    LARGE_INTEGER zero{}, current{}, target{};
    target.QuadPart = size;
    if (!::SetFilePointerEx(h, zero, &current, FILE_CURRENT)) return EIO;
    int rc = 0;
    if (!::SetFilePointerEx(h, target, nullptr, FILE_BEGIN) || !::SetEndOfFile(h)) {
        const DWORD e = ::GetLastError();
        rc = (e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL) ? ENOSPC : e == ERROR_ACCESS_DENIED ? EACCES : EIO;
    }
    ::SetFilePointerEx(h, current, nullptr, FILE_BEGIN);
    return rc;
}

}  // namespace
#endif

void TFileStream::SetSize(std::int64_t newSize)
{
    // Saved so that a position beyond a shrunk end can be pulled back afterwards.
    const std::int64_t position = Position();
    // Growing reserves the blocks too (posix_fallocate; on Windows the end of file moves), so
    // a full disk shows up here and not halfway through a download; fall back to ftruncate where
    // the file system cannot allocate. A size is often a peer's announcement, not a promise:
    // growth beyond what the volume can spare (its space available to unprivileged users, which
    // leaves the blocks reserved for root to the system) is refused before anything is
    // allocated, and a failed reservation is undone, so the file never keeps space it was refused.
    const std::int64_t oldSize = Size();
    int rc = 0;
    if (newSize > oldSize) {
        std::error_code ec;
        const std::filesystem::path path(reinterpret_cast<const char8_t*>(FFileName.c_str()));
        const std::filesystem::space_info space = std::filesystem::space(path, ec);
        // Growing from 1 GB to 5 GB needs 4 GB available, or ENOSPC is raised before anything is
        // allocated. If the space query fails, the check is skipped.
        if (!ec && static_cast<std::uintmax_t>(newSize - oldSize) > space.available) rc = ENOSPC;
    }
    if (rc == 0) {
#ifdef _WIN32
        rc = SetEndOfFileAt(FHandle, newSize);
        // A failed growth puts the old end back.
        if (rc != 0 && newSize > oldSize) SetEndOfFileAt(FHandle, oldSize);
#else
        if (newSize > oldSize) {
            // posix_fallocate returns its error number instead of setting errno. File systems
            // without allocation fall back to ftruncate, which grows the file without reserving
            // blocks.
            rc = ::posix_fallocate(FHandle, 0, static_cast<off_t>(newSize));
            if (rc == EOPNOTSUPP || rc == EINVAL) rc = ::ftruncate(FHandle, static_cast<off_t>(newSize)) == 0 ? 0 : errno;
            if (rc != 0) {
                // The result of the undo is ignored; the original failure is what gets reported.
                [[maybe_unused]] const int undone = ::ftruncate(FHandle, static_cast<off_t>(oldSize));
            }
        } else {
            rc = ::ftruncate(FHandle, static_cast<off_t>(newSize)) == 0 ? 0 : errno;
        }
#endif
    }
    if (rc != 0)
        throw EInOutError(Format("I/O error %d sizing \"%s\": %s", rc, FFileName.c_str(), std::strerror(rc)), rc);
    // Growing keeps the position; shrinking below it moves the position to the new end.
    if (position > newSize) SetPosition(newSize);
}
