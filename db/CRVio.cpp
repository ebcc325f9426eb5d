/*
 * Gives the transport a buffered Read and a retrying Write built on the subclass's one-shot
 * ReadNoWait and WriteNoWait, and builds the socket error text. Connect allocates the read-ahead
 * buffer. After that, Read refills the buffer to serve small requests and sends large ones
 * straight into the caller's buffer.
 */
#include "db/CRVio.h"

#include "base/Format.h"

#include <cstring>
#include <thread>

std::string SocketErrorText(const char* operation, int wsaCode) {
    return Format("Socket error on %s. WSAGetLastError return %d($%X)", operation, wsaCode,
                  static_cast<unsigned>(wsaCode));
}

void TCRVio::Connect() {
    FBuffer = std::make_unique<std::uint8_t[]>(ReadAheadSize);
    FBufferLen = 0;
    FBufferPos = 0;
}

int TCRVio::Read(std::uint8_t* buffer, int offset, int count) {
    int done = 0;
    auto serveReadAhead = [&] {
        int n = std::min(FBufferLen - FBufferPos, count - done);
        if (n > 0) {
            std::memcpy(buffer + offset + done, FBuffer.get() + FBufferPos, static_cast<std::size_t>(n));
            FBufferPos += n;
            done += n;
        }
    };
    // Before Connect, FBuffer is null and every read goes straight to ReadNoWait.
    if (FBuffer) serveReadAhead();
    // Only a remainder below SmallReadLimit triggers a refill of up to ReadAheadSize bytes. A
    // 4-byte request may read 16384 bytes and keep the rest for later calls.
    if (done < count && FBuffer && count - done < SmallReadLimit) {
        FBufferPos = 0;
        FBufferLen = 0;
        int got = ReadNoWait(FBuffer.get(), 0, ReadAheadSize);
        // When a refill yields nothing, the call returns what the buffer already served, which may
        // be 0.
        if (got <= 0) {
            if (FIdlePauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FIdlePauseMs));
            return done;
        }
        FBufferLen = got;
        serveReadAhead();
    }
    while (done < count) {
        int got = ReadNoWait(buffer, offset + done, count - done);
        if (got <= 0) {
            if (FIdlePauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FIdlePauseMs));
            break;
        }
        done += got;
    }
    return done;
}

int TCRVio::Write(const std::uint8_t* buffer, int offset, int count) {
    int done = 0;
    int failures = 0;
    while (done < count) {
        int sent = WriteNoWait(buffer, offset + done, count - done);
        if (sent <= 0) {
            if (FIdlePauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FIdlePauseMs));
            // Three empty sends, counted over the whole call, end the write with a short count.
            if (++failures >= 3) break;
            continue;
        }
        done += sent;
    }
    return done;
}
