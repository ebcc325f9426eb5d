#pragma once
// An HTTP/1.1 response read from byte spans, with no I/O of its own: the transport (or a test, or
// the fuzzer) offers the bytes it holds, the parser takes a prefix of them, and whatever it did
// not take must be offered again, at the front, with more bytes behind it.
//
//   TIdHTTPResponseParser p;
//   p.OnBody = [&](const std::uint8_t* data, std::size_t n) { stream.WriteBuffer(data, n); };
//   n = p.Feed(bytes, count);           // head: stops after the empty line (IsHeadDone)
//   ... look at StatusLine, HeaderLines, ContentLength, decide ...
//   p.StartBody(p.Framing());           // or TIdHTTPFraming::None to skip a body
//   n = p.Feed(bytes, count);           // body: IsDone at its end
//   p.EndOfInput();                     // the peer closed: ends an until-close body, else raises
//
// Lines end at LF; a CR just before it is dropped. Every length the peer sends is checked before
// it is used: lines against MaxLineLength, header blocks against MaxHeaderLines, Content-Length
// and chunk sizes against the signed 64-bit range. Failures raise the EIdException family.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class TIdHTTPFraming {
    None,        // no body
    Length,      // exactly ContentLength bytes
    Chunked,     // "chunked" transfer coding
    UntilClose,  // everything until the peer closes
};

class TIdHTTPResponseParser {
public:
    // Takes a prefix of data[0, n) and returns its length. Stops at the end of the head and at
    // the end of the body. Taking nothing means a line is still incomplete: offer it again with
    // more bytes.
    std::size_t Feed(const std::uint8_t* data, std::size_t n);
    // The peer closed the connection. A head cut after its first header line ends there (the
    // connection cannot carry a body); an until-close body ends; anything else raises
    // EIdConnClosedGracefully, so a body cut short is never taken for a whole one.
    void EndOfInput();

    // After the head: reads the body in the given framing (Framing() is what the head says).
    void StartBody(TIdHTTPFraming framing);
    // Forgets the response: the next bytes are a new status line (after an interim response).
    void Reset();

    bool IsHeadDone() const { return FState == TState::HeadDone; }
    bool IsDone() const { return FState == TState::Done; }
    // True when the head ended because the peer closed (see EndOfInput).
    bool HeadCutByClose() const { return FHeadCutByClose; }

    // The head. Lines are raw bytes without their line ends.
    const std::string& StatusLine() const { return FStatusLine; }
    const std::vector<std::string>& HeaderLines() const { return FHeaderLines; }
    const std::vector<std::string>& TrailerLines() const { return FTrailerLines; }
    // The framing the head announces: "chunked" in Transfer-Encoding wins; else a Content-Length
    // (None when it is 0); else until close.
    TIdHTTPFraming Framing() const { return FFraming; }
    // The validated Content-Length, -1 when there is none (or chunked framing overrides it).
    std::int64_t ContentLength() const { return FContentLength; }
    // Body bytes still expected in Length framing.
    std::int64_t Remaining() const { return FRemaining; }

    // Receives body bytes (never framing bytes), in order, as they are taken.
    std::function<void(const std::uint8_t* data, std::size_t n)> OnBody;

    std::size_t MaxLineLength = 16384;
    int MaxHeaderLines = 255;  // per header block and per trailer block; 0: no limit

    // Content-Length values of one head (every line, continuation lines joined) to a length:
    //   Content-Length = 1*DIGIT, or a list of equal values ("42, 42")
    // Raises EIdHTTPMalformedResponse for an empty, signed, non-digit, overflowing or
    // contradicting value.
    static std::int64_t ParseContentLength(const std::vector<std::string>& values);
    // A chunk-size line without its line end to the chunk size (see the .cpp for the grammar);
    // raises EIdHTTPMalformedResponse for anything else.
    static std::int64_t ParseChunkSizeLine(const std::string& line);

private:
    enum class TState {
        StatusLine,
        HeaderLine,
        HeadDone,
        LengthData,
        ChunkSizeLine,
        ChunkData,
        ChunkDataEnd,
        TrailerLine,
        UntilCloseData,
        Done,
    };

    // The next complete line of data[0, n): its length without the line end in *length and
    // the bytes it takes with its line end returned; 0 when no LF is there yet.
    std::size_t NextLine(const std::uint8_t* data, std::size_t n, std::size_t& length);
    void AddHeaderLine(std::string line, std::vector<std::string>& block);
    void EndHead();
    void Emit(const std::uint8_t* data, std::size_t n);

    TState FState = TState::StatusLine;
    std::string FStatusLine;
    std::vector<std::string> FHeaderLines;
    std::vector<std::string> FTrailerLines;
    TIdHTTPFraming FFraming = TIdHTTPFraming::UntilClose;
    std::int64_t FContentLength = -1;
    std::int64_t FRemaining = 0;        // bytes left of the body (Length) or of the chunk (Chunked)
    std::size_t FScanned = 0;           // bytes of the pending line already searched for its LF
    bool FHeadCutByClose = false;
};
