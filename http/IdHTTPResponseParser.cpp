#include "IdHTTPResponseParser.h"

#include <cstring>
#include <limits>

#include "IdException.h"
#include "IdHeaderList.h"

namespace {
constexpr std::int64_t kMaxInt64 = std::numeric_limits<std::int64_t>::max();

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "Name: value" -> whether the name (case-insensitive, blanks before the colon ignored) is name.
bool HasName(const std::string& line, const char* name)
{
    const std::size_t colon = line.find(':');
    return colon != std::string::npos && IdSameText(IdTrim(line.substr(0, colon)), name);
}

std::string ValueOf(const std::string& line)
{
    return IdTrim(line.substr(line.find(':') + 1));
}
}  // namespace

// Content-Length = 1*DIGIT
// A list of equal values ("42, 42"), or several lines of the same value, mean that value (a
// proxy may have merged copies of one field). Anything else cannot frame a body safely: two
// different lengths, a sign, blanks or junk inside a value, an empty value, or one beyond the
// signed 64-bit range.
std::int64_t TIdHTTPResponseParser::ParseContentLength(const std::vector<std::string>& values)
{
    std::int64_t length = -1;
    for (const std::string& value : values) {
        std::size_t pos = 0;
        while (true) {
            std::size_t comma = value.find(',', pos);
            if (comma == std::string::npos) comma = value.size();
            const std::string item = IdTrim(value.substr(pos, comma - pos));
            if (item.empty()) throw EIdHTTPMalformedResponse("Invalid Content-Length in the response head.");
            std::int64_t v = 0;
            for (char c : item) {
                if (c < '0' || c > '9') throw EIdHTTPMalformedResponse("Invalid Content-Length in the response head.");
                if (v > (kMaxInt64 - (c - '0')) / 10) throw EIdHTTPMalformedResponse("Invalid Content-Length in the response head.");
                v = v * 10 + (c - '0');
            }
            if (length >= 0 && v != length) throw EIdHTTPMalformedResponse("Conflicting Content-Length values in the response head.");
            length = v;
            if (comma == value.size()) break;
            pos = comma + 1;
        }
    }
    return length;
}

// chunk-size-line = chunk-size [ BWS ";" chunk-ext ]
// chunk-size      = 1*HEXDIG          (at most the signed 64-bit range; leading zeros allowed)
// BWS             = *( SP / HTAB )
// The extension is not used and not checked beyond its ";". A sign, "0x", blanks before or
// inside the number, junk after it or an empty line is no chunk size: taking it for the last
// chunk would end a body early and look like success.
std::int64_t TIdHTTPResponseParser::ParseChunkSizeLine(const std::string& line)
{
    std::size_t i = 0;
    std::int64_t size = 0;
    for (; i < line.size(); ++i) {
        const int d = HexDigit(line[i]);
        if (d < 0) break;
        if (size > (kMaxInt64 - d) / 16) throw EIdHTTPMalformedResponse("Chunk size too large in the response body.");
        size = size * 16 + d;
    }
    if (i == 0) throw EIdHTTPMalformedResponse("Invalid chunk size line in the response body.");
    std::size_t j = i;
    while (j < line.size() && IsBlank(line[j])) ++j;
    if (j == line.size() ? j != i : line[j] != ';') throw EIdHTTPMalformedResponse("Invalid chunk size line in the response body.");
    return size;
}

void TIdHTTPResponseParser::Reset()
{
    FState = TState::StatusLine;
    FStatusLine.clear();
    FHeaderLines.clear();
    FTrailerLines.clear();
    FFraming = TIdHTTPFraming::UntilClose;
    FContentLength = -1;
    FRemaining = 0;
    FScanned = 0;
    FHeadCutByClose = false;
}

// line = *( any byte but LF ) LF ; a CR before the LF is not part of the line
// A line longer than MaxLineLength raises as soon as that many bytes are pending without an LF,
// so a peer cannot make us hold an endless line.
std::size_t TIdHTTPResponseParser::NextLine(const std::uint8_t* data, std::size_t n, std::size_t& length)
{
    if (FScanned > n) FScanned = 0;  // offered fewer bytes than before: search them again
    const void* lf = n > FScanned ? std::memchr(data + FScanned, '\n', n - FScanned) : nullptr;
    if (!lf) {
        if (n > MaxLineLength) throw EIdReadLnMaxLineLengthExceeded("Max line length exceeded.");
        FScanned = n;
        return 0;
    }
    FScanned = 0;
    length = static_cast<std::size_t>(static_cast<const std::uint8_t*>(lf) - data);
    if (length > MaxLineLength) throw EIdReadLnMaxLineLengthExceeded("Max line length exceeded.");
    const std::size_t taken = length + 1;
    if (length > 0 && data[length - 1] == '\r') --length;
    return taken;
}

void TIdHTTPResponseParser::AddHeaderLine(std::string line, std::vector<std::string>& block)
{
    if (MaxHeaderLines > 0 && static_cast<int>(block.size()) >= MaxHeaderLines)
        throw EIdTooManyHeaderLines("Too many header lines: the server sent more than " + std::to_string(MaxHeaderLines) + ".");
    block.push_back(std::move(line));
}

// Framing, in this order: "chunked" among the transfer codings (any Content-Length is then
// ignored); a Content-Length (0: no body); otherwise until the peer closes. The length is
// parsed here, once, with its continuation lines.
void TIdHTTPResponseParser::EndHead()
{
    std::string transferEncoding;
    std::vector<std::string> lengths;
    std::string* last = nullptr;  // the value a continuation line extends
    for (const std::string& line : FHeaderLines) {
        if (!line.empty() && IsBlank(line[0])) {
            if (last) *last += " " + IdTrim(line);
            continue;
        }
        last = nullptr;
        if (HasName(line, "Transfer-Encoding")) {
            transferEncoding += (transferEncoding.empty() ? "" : ", ") + ValueOf(line);
            last = &transferEncoding;
        } else if (HasName(line, "Content-Length")) {
            lengths.push_back(ValueOf(line));
            last = &lengths.back();
        }
    }
    if (IdLowerCase(transferEncoding).find("chunked") != std::string::npos) {
        FFraming = TIdHTTPFraming::Chunked;
    } else if (!lengths.empty()) {
        FContentLength = ParseContentLength(lengths);
        FFraming = FContentLength > 0 ? TIdHTTPFraming::Length : TIdHTTPFraming::None;
    } else {
        FFraming = TIdHTTPFraming::UntilClose;
    }
    FState = TState::HeadDone;
}

void TIdHTTPResponseParser::StartBody(TIdHTTPFraming framing)
{
    FScanned = 0;
    switch (framing) {
    case TIdHTTPFraming::None: FState = TState::Done; break;
    case TIdHTTPFraming::Length:
        FRemaining = FContentLength;
        FState = FRemaining > 0 ? TState::LengthData : TState::Done;
        break;
    case TIdHTTPFraming::Chunked: FState = TState::ChunkSizeLine; break;
    case TIdHTTPFraming::UntilClose: FState = TState::UntilCloseData; break;
    }
}

void TIdHTTPResponseParser::Emit(const std::uint8_t* data, std::size_t n)
{
    if (n > 0 && OnBody) OnBody(data, n);
}

std::size_t TIdHTTPResponseParser::Feed(const std::uint8_t* data, std::size_t n)
{
    std::size_t used = 0;
    while (used < n) {
        const std::uint8_t* p = data + used;
        const std::size_t left = n - used;
        std::size_t length = 0;
        switch (FState) {
        case TState::HeadDone:
        case TState::Done: return used;

        // status-line = *( any byte but LF ) LF
        // Taken as it stands: its code is read by the client, which raises for one that is not 2xx.
        case TState::StatusLine: {
            const std::size_t taken = NextLine(p, left, length);
            if (!taken) return used;
            FStatusLine.assign(reinterpret_cast<const char*>(p), length);
            FState = TState::HeaderLine;
            used += taken;
            break;
        }

        // header-block = *( header-line LF ) LF ; a line that begins with SP or HTAB continues
        // the one before it
        case TState::HeaderLine: {
            const std::size_t taken = NextLine(p, left, length);
            if (!taken) return used;
            used += taken;
            if (length == 0) {
                EndHead();
                return used;
            }
            AddHeaderLine(std::string(reinterpret_cast<const char*>(p), length), FHeaderLines);
            break;
        }

        // body = Content-Length bytes
        case TState::LengthData: {
            const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(FRemaining, static_cast<std::int64_t>(left)));
            Emit(p, k);
            used += k;
            FRemaining -= static_cast<std::int64_t>(k);
            if (FRemaining == 0) FState = TState::Done;
            break;
        }

        // chunked-body = *( chunk-size-line LF chunk-data LF ) last-chunk trailer-block
        // last-chunk   = 1*"0" [ BWS ";" chunk-ext ] LF
        case TState::ChunkSizeLine: {
            const std::size_t taken = NextLine(p, left, length);
            if (!taken) return used;
            FRemaining = ParseChunkSizeLine(std::string(reinterpret_cast<const char*>(p), length));
            FState = FRemaining > 0 ? TState::ChunkData : TState::TrailerLine;
            used += taken;
            break;
        }
        case TState::ChunkData: {
            const std::size_t k = static_cast<std::size_t>(std::min<std::int64_t>(FRemaining, static_cast<std::int64_t>(left)));
            Emit(p, k);
            used += k;
            FRemaining -= static_cast<std::int64_t>(k);
            if (FRemaining == 0) FState = TState::ChunkDataEnd;
            break;
        }
        // The chunk data ends exactly where its size says: anything but a line end there means
        // the sizes and the data disagree.
        case TState::ChunkDataEnd: {
            const std::size_t taken = NextLine(p, left, length);
            if (!taken) return used;
            if (length != 0) throw EIdHTTPMalformedResponse("Missing line end after chunk data in the response body.");
            FState = TState::ChunkSizeLine;
            used += taken;
            break;
        }
        // trailer-block = *( header-line LF ) LF
        case TState::TrailerLine: {
            const std::size_t taken = NextLine(p, left, length);
            if (!taken) return used;
            used += taken;
            if (length == 0) {
                FState = TState::Done;
                return used;
            }
            AddHeaderLine(std::string(reinterpret_cast<const char*>(p), length), FTrailerLines);
            break;
        }

        // body = *OCTET, ended by the close
        case TState::UntilCloseData:
            Emit(p, left);
            used += left;
            break;
        }
    }
    return used;
}

void TIdHTTPResponseParser::EndOfInput()
{
    switch (FState) {
    case TState::UntilCloseData: FState = TState::Done; return;
    case TState::HeaderLine:
        // Closed while the second or a later header line was awaited: the head ends there.
        if (!FHeaderLines.empty()) {
            FHeadCutByClose = true;
            EndHead();
            return;
        }
        break;
    case TState::HeadDone:
    case TState::Done: return;
    default: break;
    }
    throw EIdConnClosedGracefully("Connection Closed Gracefully.");
}
