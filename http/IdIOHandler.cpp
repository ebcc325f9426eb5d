#include "IdIOHandler.h"

#include <algorithm>
#include <limits>

#include "IdException.h"
#include "IdStack.h"
#include "base/Stream.h"

TIdIOHandler::~TIdIOHandler() = default;

void TIdIOHandler::Open()
{
    FOpened = false;
    FClosedGracefully = false;
    FReadLnTimedOut = false;
    FInputBuffer.Clear();
    FWriteBuffer.reset();
    FOpened = true;
    RestartLowSpeedPeriod();
}

void TIdIOHandler::Close()
{
    CloseSource();
    FOpened = false;
    FWriteBuffer.reset();
}

bool TIdIOHandler::Connected()
{
    try {
        ReadFromSource(false, 0, false);
    } catch (const EIdSocketError&) {
        // A reset noticed while merely asking counts as a close; it is not this call's failure.
        FClosedGracefully = true;
        Close();
    }
    return (SourceIsAvailable() && FOpened && !FClosedGracefully) || !FInputBuffer.Empty();
}

int TIdIOHandler::ReadFromSource(bool raiseIfDisconnected, int timeout, bool raiseOnTimeout)
{
    if (timeout == IdTimeoutDefault) timeout = ReadTimeout <= 0 ? -1 : ReadTimeout;
    else if (timeout == IdTimeoutInfinite) timeout = -1;

    CheckForDisconnect(false);
    if (!SourceIsAvailable()) {
        if (raiseIfDisconnected) throw EIdException("Not Connected");
        return 0;
    }

    // A look without waiting (Connected, between requests) holds nothing up: only real waits
    // are watched, so an idle kept connection is not cut for the quiet before its next request.
    const bool watchSpeed = LowSpeedLimit > 0 && LowSpeedTime > 0 && timeout != 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
    // Waits for data; false when the caller's time-out ran out. Under the low-speed limit no
    // wait outlasts the current period: its end is checked, and the wait goes on in the next.
    auto waitReadable = [&]() -> bool {
        if (!watchSpeed) return timeout < 0 || SourceReadable(timeout);
        while (true) {
            const auto now = std::chrono::steady_clock::now();
            const auto periodEnd = FLowSpeedStart + std::chrono::seconds(LowSpeedTime);
            if (now >= periodEnd) {
                CheckLowSpeed(now);
                continue;
            }
            const bool callerBound = timeout >= 0 && deadline <= periodEnd;
            const auto until = callerBound ? deadline : periodEnd;
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
            if (SourceReadable(static_cast<int>(std::max<std::int64_t>(ms, 0)))) return true;
            if (callerBound) return false;
        }
    };

    long received;
    do {
        received = 0;
        // Without a limit of either kind the receive itself waits; a readiness poll would only
        // double the calls.
        if (!waitReadable()) {
            if (raiseOnTimeout) throw EIdReadTimeout("Read timed out.");
            return -1;
        }
        if (FOpened && SourceIsAvailable()) {
            const std::size_t want = static_cast<std::size_t>(RecvBufferSize > 0 ? RecvBufferSize : 32768);
            int error = 0;
            received = ReadDataFromSource(FInputBuffer.Reserve(want), want, &error);
            if (received > 0) {
                FInputBuffer.Commit(static_cast<std::size_t>(received));
                FLowSpeedBytes += received;
                if (watchSpeed) {
                    const auto now = std::chrono::steady_clock::now();
                    if (now >= FLowSpeedStart + std::chrono::seconds(LowSpeedTime)) CheckLowSpeed(now);
                }
            } else if (received < 0) {
                // A shut-down or aborted connection ends the reading like a close; anything
                // else is a failure of its own.
                if (error != 10058 && error != 10053) TIdStack::RaiseSocketError(error);
                FClosedGracefully = true;
                Close();
                if (FInputBuffer.Empty() && raiseIfDisconnected) TIdStack::RaiseSocketError(error);
                received = 0;
            } else {
                FClosedGracefully = true;
            }
        } else if (FOpened) {
            if (raiseIfDisconnected) throw EIdClosedSocket("Disconnected.");
        } else {
            if (raiseIfDisconnected) throw EIdNotConnected("Not Connected");
        }
        CheckForDisconnect(false);
    } while (received == 0 && SourceIsAvailable());
    return static_cast<int>(received);
}

void TIdIOHandler::RestartLowSpeedPeriod()
{
    FLowSpeedStart = std::chrono::steady_clock::now();
    FLowSpeedBytes = 0;
}

void TIdIOHandler::CheckLowSpeed(std::chrono::steady_clock::time_point now)
{
    if (FLowSpeedBytes < static_cast<std::int64_t>(LowSpeedLimit) * LowSpeedTime) TIdStack::RaiseSocketError(10060);
    FLowSpeedStart = now;
    FLowSpeedBytes = 0;
}

bool TIdIOHandler::CheckForDataOnSource(int timeout)
{
    if (FInputBuffer.Empty()) ReadFromSource(false, timeout, false);
    return !FInputBuffer.Empty();
}

void TIdIOHandler::CheckForDisconnect(bool raiseExceptionIfDisconnected, bool ignoreBuffer)
{
    if (FClosedGracefully && SourceIsAvailable()) {
        Close();
        DoStatus(TIdStatus::hsDisconnected, "Disconnected.");
    }
    const bool lost = FClosedGracefully || !SourceIsAvailable();
    if (lost && raiseExceptionIfDisconnected && (ignoreBuffer || FInputBuffer.Empty()))
        throw EIdConnClosedGracefully("Connection Closed Gracefully.");
}

void TIdIOHandler::ExtractInput(void* out, std::size_t n)
{
    FInputBuffer.Extract(out, n);
    DoWork(TWorkMode::wmRead, static_cast<std::int64_t>(n));
}

std::string TIdIOHandler::ReadLn(int timeout, int maxLineLength)
{
    const std::size_t maxLength = static_cast<std::size_t>(maxLineLength > 0 ? maxLineLength : MaxLineLength);
    const bool explicitTimeout = timeout != IdTimeoutDefault;
    FReadLnTimedOut = false;

    std::size_t searched = 0;
    std::ptrdiff_t lf;
    while ((lf = FInputBuffer.IndexOf('\n', searched)) < 0) {
        // No terminator within the allowed length: stop here rather than buffer a line without end.
        if (FInputBuffer.Size() > maxLength) break;
        searched = FInputBuffer.Size();
        CheckForDisconnect(true, true);
        if (ReadFromSource(true, timeout, !explicitTimeout) < 0) {
            FReadLnTimedOut = true;
            return {};
        }
    }

    std::size_t lineLength = lf < 0 ? FInputBuffer.Size() : static_cast<std::size_t>(lf);
    if (lineLength > maxLength) {
        if (MaxLineAction == TIdMaxLineAction::maException)
            throw EIdReadLnMaxLineLengthExceeded("Max line length exceeded.");
        std::vector<std::uint8_t> part(maxLength);
        ExtractInput(part.data(), maxLength);
        return DecodeAscii(part.data(), part.size());
    }

    std::vector<std::uint8_t> line(lineLength + 1);
    ExtractInput(line.data(), line.size());
    std::size_t n = lineLength;
    if (n > 0 && line[n - 1] == '\r') --n;
    return DecodeAscii(line.data(), n);
}

void TIdIOHandler::FeedInput(TIdInputConsumer& consumer)
{
    std::size_t stalled = 0;  // buffered bytes the consumer last took none of
    std::size_t wanted;
    while ((wanted = consumer.Wanted()) > 0) {
        const std::size_t have = FInputBuffer.Size();
        if (have > stalled && have >= wanted) {
            const std::size_t taken = consumer.Consume(FInputBuffer.Data(), have);
            if (taken > 0) {
                FInputBuffer.Remove(taken);
                DoWork(TWorkMode::wmRead, static_cast<std::int64_t>(taken));
                stalled = 0;
            } else {
                stalled = have;
            }
            continue;
        }
        ReadFromSource(false, IdTimeoutDefault, true);
        if (FInputBuffer.Size() > have) continue;
        // Nothing more will come: what is buffered is offered as it is, then the end.
        if (have > stalled) {
            const std::size_t taken = consumer.Consume(FInputBuffer.Data(), have);
            if (taken > 0) {
                FInputBuffer.Remove(taken);
                DoWork(TWorkMode::wmRead, static_cast<std::int64_t>(taken));
                stalled = 0;
                continue;
            }
        }
        consumer.EndOfInput();
        return;
    }
}

void TIdIOHandler::FillInput(std::size_t n)
{
    while (FInputBuffer.Size() < n) {
        ReadFromSource(false, IdTimeoutDefault, true);
        if (FInputBuffer.Size() < n) CheckForDisconnect(true, true);
    }
}

std::vector<std::uint8_t> TIdIOHandler::ReadBytes(std::size_t n)
{
    FillInput(n);
    std::vector<std::uint8_t> out(n);
    ExtractInput(out.data(), n);
    return out;
}

void IdReserveAhead(TStream& stream, std::int64_t at, std::int64_t n, std::int64_t end, std::int64_t& reserved)
{
    if (at + n <= reserved || reserved >= end) return;
    reserved = std::min(end, at + std::max(n, IdReserveStep));
    if (stream.Size() >= reserved) return;
    stream.SetSize(reserved);
    if (stream.Position() != at) stream.SetPosition(at);
}

// Stream read, the heart of a body transfer:
// - with a count, position + count beyond the largest 64-bit value raises "Data is too large
//   for stream"; room is reserved ahead of the writes in steps (IdReserveAhead), never all of
//   an announced count at once;
// - BeginWork(wmRead, count) (0 when reading until close);
// - bytes already buffered go first, then blocks of RecvBufferSize, each read in full before it
//   is written;
// - when a block read fails, the part of it that arrived is still written; in read-until-close
//   mode a graceful close then ends the read normally, anything else passes on;
// - finally EndWork, and the stream is cut back to its position, so whatever the outcome nothing
//   stays reserved beyond the bytes that arrived.
void TIdIOHandler::ReadStream(TStream* stream, std::int64_t byteCount, bool readUntilDisconnect)
{
    if (byteCount < 0) readUntilDisconnect = true;
    if (readUntilDisconnect) byteCount = -1;

    const std::int64_t start = stream ? stream->Position() : 0;
    if (!readUntilDisconnect && stream && byteCount > std::numeric_limits<std::int64_t>::max() - start)
        throw EIdIOHandlerStreamDataTooLarge("Data is too large for stream");
    const std::int64_t end = readUntilDisconnect ? 0 : start + byteCount;
    std::int64_t reserved = 0;
    std::int64_t written = 0;
    auto write = [&](const std::uint8_t* data, std::size_t n) {
        if (!stream) return;
        IdReserveAhead(*stream, start + written, static_cast<std::int64_t>(n), end, reserved);
        stream->WriteBuffer(data, static_cast<std::int64_t>(n));
        written += static_cast<std::int64_t>(n);
    };

    BeginWork(TWorkMode::wmRead, readUntilDisconnect ? 0 : byteCount);
    try {
        const std::size_t bufferSize = static_cast<std::size_t>(RecvBufferSize > 0 ? RecvBufferSize : 32768);
        std::vector<std::uint8_t> block;

        // What came with the head (or an earlier read) goes first.
        std::size_t n = FInputBuffer.Size();
        if (!readUntilDisconnect && static_cast<std::int64_t>(n) > byteCount) n = static_cast<std::size_t>(byteCount);
        if (n > 0) {
            block.resize(n);
            ExtractInput(block.data(), n);
            write(block.data(), n);
            if (!readUntilDisconnect) byteCount -= static_cast<std::int64_t>(n);
        }

        block.resize(bufferSize);
        while (readUntilDisconnect || byteCount > 0) {
            std::size_t size = bufferSize;
            if (!readUntilDisconnect && byteCount < static_cast<std::int64_t>(size)) size = static_cast<std::size_t>(byteCount);
            try {
                FillInput(size);
            } catch (const EIdException& e) {
                std::size_t part = std::min(size, FInputBuffer.Size());
                if (part > 0) {
                    ExtractInput(block.data(), part);
                    write(block.data(), part);
                }
                if (readUntilDisconnect && dynamic_cast<const EIdConnClosedGracefully*>(&e)) break;
                throw;
            }
            ExtractInput(block.data(), size);
            write(block.data(), size);
            if (!readUntilDisconnect) byteCount -= static_cast<std::int64_t>(size);
        }
    } catch (...) {
        EndWork(TWorkMode::wmRead);
        if (stream && stream->Size() > stream->Position()) stream->SetSize(stream->Position());
        throw;
    }
    EndWork(TWorkMode::wmRead);
    if (stream && stream->Size() > stream->Position()) stream->SetSize(stream->Position());
}

std::string TIdIOHandler::EncodeAscii(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char c = p[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Length of a well-formed UTF-8 sequence starting here, 0 when it is not one.
        std::size_t len = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) ok = (p[i + k] & 0xC0) == 0x80;
        if (!ok) {
            out += '?';
            ++i;
            continue;
        }
        out += len == 4 ? "??" : "?";
        i += len;
    }
    return out;
}

std::string TIdIOHandler::DecodeAscii(const std::uint8_t* data, std::size_t n)
{
    std::string out(reinterpret_cast<const char*>(data), n);
    for (char& c : out)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return out;
}

void TIdIOHandler::Write(const std::string& text)
{
    std::string bytes = EncodeAscii(text);
    WriteBytes(bytes.data(), bytes.size());
}

void TIdIOHandler::WriteLn(const std::string& text)
{
    Write(text + "\r\n");
}

void TIdIOHandler::WriteBytes(const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (FWriteBuffer) FWriteBuffer->insert(FWriteBuffer->end(), p, p + n);
    else WriteDirect(p, n);
}

void TIdIOHandler::WriteBufferOpen()
{
    if (!FWriteBuffer) FWriteBuffer = std::make_unique<std::vector<std::uint8_t>>();
}

void TIdIOHandler::WriteBufferClose()
{
    if (!FWriteBuffer) return;
    std::unique_ptr<std::vector<std::uint8_t>> pending = std::move(FWriteBuffer);
    if (!pending->empty()) WriteDirect(pending->data(), pending->size());
}

void TIdIOHandler::WriteBufferCancel()
{
    FWriteBuffer.reset();
}

void TIdIOHandler::WriteDirect(const std::uint8_t* data, std::size_t n)
{
    CheckForDisconnect(true, true);
    std::size_t sent = 0;
    while (sent < n) {
        int error = 0;
        long k = WriteDataToTarget(data + sent, n - sent, &error);
        if (k < 0) {
            if (error == 10058 || error == 10053 || error == 10054) {
                FClosedGracefully = true;
                Close();
            }
            TIdStack::RaiseSocketError(error);
        }
        if (k == 0) FClosedGracefully = true;
        DoWork(TWorkMode::wmWrite, k);
        CheckForDisconnect(true, true);
        sent += static_cast<std::size_t>(k);
    }
}
