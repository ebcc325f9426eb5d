#include "IdHTTP.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "base/CodePage.h"
#include "base/Stream.h"

namespace {
// Bytes of an error body as text: UTF-8 and Windows-1252 when the charset says so, otherwise
// each byte as the character of the same code. A body cut at the cap may end inside a UTF-8
// sequence: that partial character is dropped rather than the whole text read as Latin-1.
std::string DecodeBody(const std::string& bytes, const std::string& charset, bool truncated)
{
    std::string cs = IdLowerCase(charset);
    if (cs == "utf-8" || cs == "utf8") {
        if (IsValidUtf8(bytes)) return bytes;
        for (std::size_t cut = 1; truncated && cut <= 3 && cut <= bytes.size(); ++cut) {
            std::string head = bytes.substr(0, bytes.size() - cut);
            if (IsValidUtf8(head)) return head;
        }
    }
    if (cs == "windows-1252" || cs == "cp1252") return Win1252ToUtf8(bytes);
    std::string out;
    out.reserve(bytes.size());
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Meta elements belong in a page's head: only this much of a text/html body is scanned for
// them, so a huge page is not copied again in memory for the scan.
constexpr std::int64_t kMaxMetaScan = 1024 * 1024;

// Stands in for the caller's stream while an error body is read. Positions and sizes behave as
// for the whole body (the body reader pre-extends, writes and cuts back as usual) but only the
// bytes below the cap are stored; the rest is counted and dropped.
class TIdCappedMemoryStream : public TStream {
public:
    explicit TIdCappedMemoryStream(std::int64_t cap) : FCap(std::max<std::int64_t>(cap, 0)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override
    {
        const auto stored = static_cast<std::int64_t>(FData.size());
        if (count <= 0 || FPosition >= stored) return 0;
        const std::int64_t n = std::min(count, stored - FPosition);
        std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
        FPosition += n;
        return n;
    }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        if (count <= 0) return 0;
        if (FPosition < FCap) {
            const std::int64_t n = std::min(count, FCap - FPosition);
            if (FPosition + n > static_cast<std::int64_t>(FData.size())) FData.resize(static_cast<std::size_t>(FPosition + n));
            std::memcpy(FData.data() + FPosition, buffer, static_cast<std::size_t>(n));
        }
        FPosition += count;
        FSize = std::max(FSize, FPosition);
        return count;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override
    {
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : FSize;
        FPosition = std::max<std::int64_t>(base + offset, 0);
        return FPosition;
    }
    void SetSize(std::int64_t newSize) override
    {
        FSize = std::max<std::int64_t>(newSize, 0);
        if (static_cast<std::int64_t>(FData.size()) > FSize) FData.resize(static_cast<std::size_t>(FSize));
        FPosition = std::min(FPosition, FSize);
    }
    std::int64_t Size() override { return FSize; }

    // The stored bytes: the body up to the cap.
    const std::string& Kept() const { return FData; }

private:
    std::int64_t FCap;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;
    std::string FData;
};

// Stands in for a caller's stream that is not in memory (the wizard's file) while a text/html
// body is read: every call goes straight through to it, and a copy of the first kMaxMetaScan
// bytes from the body start is kept for the meta scan. The caller's stream is never read back,
// so a write-only file serves, and the body is never held whole in memory.
class TIdHeadCaptureStream : public TStream {
public:
    explicit TIdHeadCaptureStream(TStream& target) : FTarget(target), FStart(target.Position()) {}

    std::int64_t Read(void* buffer, std::int64_t count) override { return FTarget.Read(buffer, count); }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        const std::int64_t pos = FTarget.Position();
        const std::int64_t n = FTarget.Write(buffer, count);
        const std::int64_t from = std::max(pos, FStart);
        const std::int64_t to = std::min(pos + n, FStart + kMaxMetaScan);
        if (from < to) {
            const auto offset = static_cast<std::size_t>(from - FStart);
            if (FHead.size() < offset + static_cast<std::size_t>(to - from)) FHead.resize(offset + static_cast<std::size_t>(to - from));
            std::memcpy(FHead.data() + offset, static_cast<const char*>(buffer) + (from - pos), static_cast<std::size_t>(to - from));
        }
        return n;
    }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override { return FTarget.Seek(offset, origin); }
    void SetSize(std::int64_t newSize) override
    {
        FTarget.SetSize(newSize);
        if (newSize < FStart + static_cast<std::int64_t>(FHead.size()))
            FHead.resize(static_cast<std::size_t>(std::max<std::int64_t>(newSize - FStart, 0)));
    }
    std::int64_t Size() override { return FTarget.Size(); }

    const std::string& Head() const { return FHead; }

private:
    TStream& FTarget;
    std::int64_t FStart;
    std::string FHead;
};

// Feeds a response head to the parser: any bytes, until the head's empty line.
class TIdHeadFeed : public TIdInputConsumer {
public:
    explicit TIdHeadFeed(TIdHTTPResponseParser& parser) : FParser(parser) {}
    std::size_t Wanted() override { return FParser.IsHeadDone() ? 0 : 1; }
    std::size_t Consume(const std::uint8_t* data, std::size_t n) override { return FParser.Feed(data, n); }
    void EndOfInput() override { FParser.EndOfInput(); }

private:
    TIdHTTPResponseParser& FParser;
};

// Feeds a body to the parser. Fixed-length and until-close bodies go in blocks of block bytes
// (each gathered whole, so progress comes once per block), after whatever was already buffered
// when the body began; a chunked body goes in as it arrives.
class TIdBodyFeed : public TIdInputConsumer {
public:
    TIdBodyFeed(TIdHTTPResponseParser& parser, std::size_t block, bool buffered)
        : FParser(parser), FBlock(parser.Framing() == TIdHTTPFraming::Chunked ? 0 : block), FFirst(buffered) {}

    std::size_t Wanted() override
    {
        if (FParser.IsDone()) return 0;
        if (FFirst || FBlock == 0) return 1;
        if (FParser.Framing() == TIdHTTPFraming::Length)
            return static_cast<std::size_t>(std::min<std::int64_t>(FParser.Remaining(), static_cast<std::int64_t>(FBlock)));
        return FBlock;
    }
    std::size_t Consume(const std::uint8_t* data, std::size_t n) override
    {
        if (!FFirst && FBlock != 0) n = std::min(n, FBlock);
        FFirst = false;
        return FParser.Feed(data, n);
    }
    void EndOfInput() override { FParser.EndOfInput(); }

private:
    TIdHTTPResponseParser& FParser;
    std::size_t FBlock;  // 0: no blocks
    bool FFirst;         // the bytes buffered before the body are still to be offered
};

// "a, b, c" contains token (case-insensitive)?
bool HasToken(const std::string& list, const std::string& token)
{
    std::size_t pos = 0;
    while (pos <= list.size()) {
        std::size_t comma = list.find(',', pos);
        if (comma == std::string::npos) comma = list.size();
        if (IdSameText(IdTrim(list.substr(pos, comma - pos)), token)) return true;
        pos = comma + 1;
    }
    return false;
}

void AppendToken(std::string& list, const std::string& token)
{
    if (HasToken(list, token)) return;
    list += list.empty() ? token : ", " + token;
}

int StrToIntDef(const std::string& s, int def)
{
    std::int64_t v;
    if (!IdTryStrToInt64(s, v) || v < INT32_MIN || v > INT32_MAX) return def;
    return static_cast<int>(v);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Response

void TIdHTTPResponse::Clear()
{
    TIdResponseHeaderInfo::Clear();
    ResponseText.clear();
    FForceClose = false;
}

int TIdHTTPResponse::ResponseCode() const
{
    // "HTTP/1.1 200 OK": the token after the version, leading blanks skipped.
    std::size_t blank = ResponseText.find(' ');
    if (blank == std::string::npos) return -1;
    std::size_t start = ResponseText.find_first_not_of(' ', blank);
    if (start == std::string::npos) return -1;
    std::size_t end = ResponseText.find(' ', start);
    std::int64_t code;
    if (!IdTryStrToInt64(ResponseText.substr(start, end == std::string::npos ? std::string::npos : end - start), code)) return -1;
    if (code < INT32_MIN || code > INT32_MAX) return -1;
    return static_cast<int>(code);
}

// Whether the connection stays open after this response: false when it is no longer
// connected; otherwise, for an HTTP/1.1 client, true unless "Connection" or "Proxy-Connection"
// is "close", and for an HTTP/1.0 client true only when one of them is "keep-alive". The
// client's own version decides, not the server's.
bool TIdHTTPResponse::KeepAlive()
{
    if (ResponseText.size() >= 8) {
        std::string v = ResponseText.substr(5, 3);
        if (IdSameText(v, "1.0")) ResponseVersion = TIdHTTPProtocolVersion::pv1_0;
        else if (IdSameText(v, "1.1")) ResponseVersion = TIdHTTPProtocolVersion::pv1_1;
    }
    if (FForceClose) return false;
    if (FOwner.IOHandler()) FOwner.IOHandler()->CheckForDisconnect(false);
    if (!FOwner.Connected()) return false;
    const std::string connection = IdUpperCase(IdTrim(Connection));
    const std::string proxyConnection = IdUpperCase(IdTrim(ProxyConnection));
    if (FOwner.ProtocolVersion == TIdHTTPProtocolVersion::pv1_1)
        return connection != "CLOSE" && proxyConnection != "CLOSE";
    return connection == "KEEP-ALIVE" || proxyConnection == "KEEP-ALIVE";
}

// ---------------------------------------------------------------------------------------------
// Client

TIdCustomHTTP::TIdCustomHTTP()
{
    Port = 80;
}

TIdCustomHTTP::~TIdCustomHTTP() = default;

void TIdCustomHTTP::Get(const std::string& url, TStream& responseContent)
{
    DoRequest("GET", url, nullptr, &responseContent);
}

void TIdCustomHTTP::DoRequest(const std::string& method, const std::string& url, TStream* source, TStream* responseContent)
{
    FRedirectCount = 0;
    FAuthRetries = 0;
    FAuthProxyRetries = 0;
    const std::int64_t bodyStart = responseContent ? responseContent->Position() : 0;
    Request.URL = url;
    Request.Method = method;
    Request.Source = source;
    Response.ContentStream = responseContent;

    auto finish = [this] {
        try {
            if (!Response.KeepAlive()) Disconnect();
        } catch (...) {
            Disconnect();
        }
    };
    try {
        while (true) {
            FRequestStarted = false;
            PrepareRequest();
            ConnectToHost();
            ReadResult();
            if (ProcessResponse() != TWhatNext::wnGoToURL) break;
            // Following a redirect: the stream starts over.
            if (responseContent) {
                responseContent->SetPosition(bodyStart);
                responseContent->SetSize(bodyStart);
            }
        }
    } catch (const EIdHTTPProtocolException&) {
        // The error body was read whole: the connection is in step and may be kept.
        Response.ContentStream = responseContent;
        finish();
        throw;
    } catch (...) {
        // Anything else may have left part of a response unread: the next request must not
        // read it as its own, so the connection goes. A URL refused before this request touched
        // the connection leaves it as the previous response did.
        Response.ContentStream = responseContent;
        if (FRequestStarted) Disconnect();
        else finish();
        throw;
    }
    finish();
}

// URL parsing and merging into the remembered target; see IdURI.h for the split.
void TIdCustomHTTP::PrepareRequest()
{
    // The request line carries the target verbatim: a line break in it would end the line
    // early and let the rest pass for headers of the URL's choosing.
    for (char c : Request.URL)
        if (c == '\r' || c == '\n' || c == '\0') throw EIdException("URL contains a line break or NUL character.");

    TIdURI uri(Request.URL);
    if (!uri.Username.empty()) {
        Request.Username = uri.Username;
        Request.Password = uri.Password;
    }
    FURI.Username = Request.Username;
    FURI.Password = Request.Password;

    if (!uri.Path.empty() && uri.Path[0] == '/') FURI.Path = uri.Path;
    else FURI.Path = TIdURI::ResolvePath(FURI.Path.empty() ? "/" : FURI.Path, uri.Path);
    FURI.Document = uri.Document;
    FURI.Params = uri.Params;
    FURI.Bookmark = uri.Bookmark;
    if (!uri.Host.empty()) FURI.Host = uri.Host;

    if (!uri.Protocol.empty()) FURI.Protocol = uri.Protocol;
    else if (!IdSameText(FURI.Protocol, "https")) FURI.Protocol = "http";

    if (!uri.Port.empty()) FURI.Port = uri.Port;
    else if (IdSameText(uri.Protocol, "http")) FURI.Port = "80";
    else if (IdSameText(uri.Protocol, "https")) FURI.Port = "443";
    else if (FURI.Port.empty()) throw EIdUnknownProtocol("Unknown Protocol");

    Request.URL = FURI.GetPathAndParams();
    // A URL without a host keeps the remembered host, and with it that host's IP version.
    if (!uri.Host.empty()) FURI.IPVersion = uri.IPVersion;
    Request.IPVersion = FURI.IPVersion;
    Request.ContentLength = Request.Source ? Request.Source->Size() : -1;

    // An IPv6 literal keeps its brackets in the Host value, or the port would read as part of it.
    const std::string host = FURI.IPVersion == TIdIPVersion::Id_IPv6 ? "[" + FURI.Host + "]" : FURI.Host;
    const bool defaultPort = (IdSameText(FURI.Protocol, "http") && FURI.Port == "80") ||
                             (IdSameText(FURI.Protocol, "https") && FURI.Port == "443");
    Request.Host = defaultPort ? host : host + ":" + FURI.Port;
}

void TIdCustomHTTP::ConnectToHost()
{
    // Target selection: a connection to another host, port or IP version is closed.
    if (auto* stack = dynamic_cast<TIdIOHandlerStack*>(IOHandler())) {
        if (stack->Binding() && stack->Binding()->HandleAllocated() && stack->Binding()->IPVersion != FURI.IPVersion && Connected())
            Disconnect();
    }
    const std::string targetHost = FURI.Host;
    const int targetPort = StrToIntDef(FURI.Port, 80);
    if (Connected() && (!IdSameText(targetHost, Host) || targetPort != Port)) Disconnect();
    if (IdSameText(FURI.Protocol, "HTTPS")) throw EIdIOHandlerPropInvalid("IOHandler value is not valid");
    Host = targetHost;
    Port = targetPort;

    if (ProtocolVersion == TIdHTTPProtocolVersion::pv1_0 && Request.Connection.empty()) Request.Connection = "keep-alive";
    AppendToken(Request.AcceptEncoding, "identity");

    // Connect or reuse: from here on a failure may leave the connection out of step.
    FRequestStarted = true;
    if (!Response.KeepAlive()) Disconnect();
    if (IOHandler()) {
        IOHandler()->InputBuffer().Clear();
        IOHandler()->CheckForDisconnect(false);
    }
    if (!Connected()) {
        IPVersion = FURI.IPVersion;
        Connect();
    }
    // Asking whether the connection is up may have taken in late bytes of the previous
    // response; they must not be read as this response's head.
    IOHandler()->InputBuffer().Clear();

    SendRequest();
}

void TIdCustomHTTP::SendRequest()
{
    Request.SetHeaders();
    if (AllowCookies && FCookieManager) FCookieManager->GenerateClientCookies(FURI, Request.RawHeaders);

    TIdIOHandler& io = *IOHandler();
    const bool ownBuffer = !io.WriteBufferingActive();
    if (ownBuffer) io.WriteBufferOpen();
    try {
        io.WriteLn(Request.Method + " " + Request.URL + " HTTP/" +
                   (ProtocolVersion == TIdHTTPProtocolVersion::pv1_0 ? "1.0" : "1.1"));
        for (const std::string& line : Request.RawHeaders.Lines())
            if (!line.empty()) io.WriteLn(line);
        io.WriteLn("");
        if (ownBuffer) io.WriteBufferClose();
    } catch (...) {
        io.WriteBufferCancel();
        throw;
    }
}

// Reads response heads until one that is not "100 Continue". The transport feeds the parser
// until the head's empty line; each line read waits at most ConnectTimeout (0: no limit).
void TIdCustomHTTP::ReadResult()
{
    TIdIOHandler& io = *IOHandler();
    io.LowSpeedLimit = LowSpeedLimit;
    io.LowSpeedTime = LowSpeedTime;
    io.RestartLowSpeedPeriod();
    FParser.Reset();
    FParser.MaxLineLength = static_cast<std::size_t>(io.MaxLineLength > 0 ? io.MaxLineLength : 16384);
    FParser.MaxHeaderLines = MaxHeaderLines;
    for (int interim = 0;; ++interim) {
        Response.Clear();
        io.ReadTimeout = ConnectTimeout;
        TIdHeadFeed feed(FParser);
        io.FeedInput(feed);
        Response.ResponseText = TIdIOHandler::DecodeAscii(reinterpret_cast<const std::uint8_t*>(FParser.StatusLine().data()),
                                                          FParser.StatusLine().size());
        for (const std::string& line : FParser.HeaderLines())
            Response.RawHeaders.Add(TIdIOHandler::DecodeAscii(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
        Response.ProcessHeaders();
        Response.ContentLength = FParser.ContentLength();
        ProcessCookies(Response.RawHeaders);
        if (FParser.HeadCutByClose()) Disconnect();
        if (Response.ResponseCode() != 100) return;
        if (MaxInterimResponses > 0 && interim >= MaxInterimResponses)
            throw EIdTooManyInterimResponses("Too many interim responses: the server sent more than " + std::to_string(MaxInterimResponses) + ".");
        FParser.Reset();
    }
}

void TIdCustomHTTP::ProcessCookies(const TIdHeaderList& headers)
{
    if (!FCookieManager && AllowCookies) FCookieManager = std::make_unique<TIdCookieManager>();
    if (!FCookieManager) return;
    std::vector<std::string> setCookie = headers.Extract("Set-Cookie");
    std::vector<std::string> setCookie2 = headers.Extract("Set-Cookie2");
    if (!setCookie.empty() || !setCookie2.empty()) FCookieManager->AddServerCookies(setCookie, setCookie2, FURI);
}

TIdCustomHTTP::TWhatNext TIdCustomHTTP::ProcessResponse()
{
    bool proceed = true;
    if (OnHeadersAvailable) OnHeadersAvailable(this, Response.RawHeaders, proceed);
    if (!proceed) {
        Response.FForceClose = true;
        return TWhatNext::wnJustExit;
    }

    const int code = Response.ResponseCode();
    const int codeClass = code / 100;

    if ((codeClass == 3 && code != 304) || (Response.RawHeaders.HasName("Location") && code != 201)) {
        ++FRedirectCount;
        std::string location = Response.Location;
        std::string method = Request.Method;
        bool handled = HandleRedirects;
        if (OnRedirect) OnRedirect(this, location, FRedirectCount, handled, method);
        if (!handled) RaiseProtocolException(-1);
        const bool follow = HandleRedirects && FRedirectCount < RedirectMaximum;
        if (Connected()) {
            TStream* saved = Response.ContentStream;
            Response.ContentStream = nullptr;  // a redirect's body is not the caller's
            try {
                ReadBody(5000, false);
            } catch (...) {
                Response.ContentStream = saved;
                throw;
            }
            Response.ContentStream = saved;
        }
        if (follow) {
            Request.URL = location;
            Request.Method = method;
            return TWhatNext::wnGoToURL;
        }
        Response.Location = location;
        return TWhatNext::wnJustExit;
    }

    // No authentication scheme is offered, so no credentials can answer a challenge.
    if (code == 401 || code == 407) RaiseProtocolException(-1);

    if (codeClass != 2) RaiseProtocolException(codeClass == 1 || code == 304 ? 100 : -1);

    if (IdSameText(Request.Method, "HEAD") || IdSameText(Request.MethodOverride, "HEAD") || code == 204) {
        TStream* saved = Response.ContentStream;
        Response.ContentStream = nullptr;
        try {
            ReadBody(100, false);
        } catch (...) {
            Response.ContentStream = saved;
            throw;
        }
        Response.ContentStream = saved;
    } else {
        ReadBody(-1, true);
    }
    return TWhatNext::wnJustExit;
}

// The error body goes into a capped memory stream that stands in for the caller's, so the caller's
// stream receives none of it while the work events still report it.
void TIdCustomHTTP::RaiseProtocolException(int firstBytesTimeout)
{
    TIdCappedMemoryStream body(MaxErrorBodyLength);
    TStream* saved = Response.ContentStream;
    Response.ContentStream = &body;
    try {
        ReadBody(firstBytesTimeout, false);
    } catch (...) {
        Response.ContentStream = saved;
        throw;
    }
    Response.ContentStream = saved;
    const bool truncated = body.Size() > static_cast<std::int64_t>(body.Kept().size());
    throw EIdHTTPProtocolException(Response.ResponseCode(), Response.ResponseText, DecodeBody(body.Kept(), Response.CharSet, truncated));
}

// Body framing as the head announced it (TIdHTTPResponseParser::Framing): chunked; a
// Content-Length above 0; until the server closes; none for a Content-Length of 0.
// firstBytesTimeout (ms, -1: none) bounds the wait for the first byte of the body: when nothing
// comes in that time, nothing is read. A body cut short by the peer fails the call when it is
// the caller's (isCallersBody); one that only feeds an error message or is dropped (error,
// redirect, HEAD and 204 bodies) just ends there, so that the status the server sent decides.
void TIdCustomHTTP::ReadBody(int firstBytesTimeout, bool isCallersBody)
{
    TIdIOHandler& io = *IOHandler();
    TStream* target = Response.ContentStream;
    const bool isHtml = target && Response.MediaType() == "text/html";
    // A text/html body is scanned for meta elements afterwards, which needs its bytes back: a
    // stream that cannot give them (a file, possibly write-only) is written through a stand-in
    // that keeps a copy of the body's head.
    std::unique_ptr<TIdHeadCaptureStream> capture;
    TStream* stream = target;
    if (isHtml && !dynamic_cast<TMemoryStream*>(target) && !dynamic_cast<TIdCappedMemoryStream*>(target)) {
        capture = std::make_unique<TIdHeadCaptureStream>(*target);
        stream = capture.get();
    }
    const std::int64_t start = stream ? stream->Position() : 0;

    const TIdHTTPFraming framing = FParser.Framing();
    if (framing == TIdHTTPFraming::None) return;
    // Also for a chunked body: a HEAD or 204 answer that announces one sends none, and waiting
    // for its size line would hold the call until the low-speed limit.
    if (firstBytesTimeout >= 1 && io.InputBufferIsEmpty() && !io.CheckForDataOnSource(firstBytesTimeout)) return;
    try {
        ReadFramedBody(stream);
    } catch (const EIdConnClosedGracefully&) {
        if (isCallersBody) throw;
    }

    if (!isHtml) return;
    if (capture) {
        ProcessMetaHTTPEquiv(capture->Head());
        return;
    }
    // Read back the head of the body (at most kMaxMetaScan bytes); the position ends at the end.
    const std::int64_t end = stream->Position();
    std::string html(static_cast<std::size_t>(std::clamp<std::int64_t>(end - start, 0, kMaxMetaScan)), '\0');
    stream->SetPosition(start);
    std::size_t got = 0;
    while (got < html.size()) {
        const std::int64_t n = stream->Read(html.data() + got, static_cast<std::int64_t>(html.size() - got));
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    html.resize(got);
    stream->SetPosition(end);
    ProcessMetaHTTPEquiv(html);
}

// The transport feeds the parser; the parser hands the body bytes to the stream (or drops
// them without one). Work events: one begin (the length, or 0 for chunked and until-close
// bodies), progress for every byte taken from the connection (a chunked body's framing too),
// one end, also on failure. A body cut short raises, and the stream is cut back to the bytes
// that arrived.
void TIdCustomHTTP::ReadFramedBody(TStream* stream)
{
    TIdIOHandler& io = *IOHandler();
    const TIdHTTPFraming framing = FParser.Framing();
    const std::int64_t length = framing == TIdHTTPFraming::Length ? FParser.ContentLength() : 0;
    const std::int64_t start = stream ? stream->Position() : 0;
    const bool inMemory = dynamic_cast<TMemoryStream*>(Response.ContentStream) != nullptr;
    const std::int64_t memoryCap = inMemory && MaxMemoryBodyLength > 0 ? MaxMemoryBodyLength : 0;
    if (stream && length > std::numeric_limits<std::int64_t>::max() - start)
        throw EIdIOHandlerStreamDataTooLarge("Data is too large for stream");
    if (memoryCap && length > memoryCap) throw EIdIOHandlerStreamDataTooLarge("Data is too large for stream");

    std::int64_t written = 0;
    std::int64_t reserved = 0;
    FParser.OnBody = [&](const std::uint8_t* data, std::size_t n) {
        if (!stream) return;
        if (memoryCap && written + static_cast<std::int64_t>(n) > memoryCap)
            throw EIdIOHandlerStreamDataTooLarge("Data is too large for stream");
        if (length > 0) IdReserveAhead(*stream, start + written, static_cast<std::int64_t>(n), start + length, reserved);
        stream->WriteBuffer(data, static_cast<std::int64_t>(n));
        written += static_cast<std::int64_t>(n);
    };
    auto finish = [&] {
        FParser.OnBody = nullptr;
        EndWork(TWorkMode::wmRead);
        if (stream && stream->Size() > stream->Position()) stream->SetSize(stream->Position());
    };

    if (framing == TIdHTTPFraming::Chunked) DoStatus(TIdStatus::hsStatusText, "Chunk Started");
    BeginWork(TWorkMode::wmRead, length);
    try {
        FParser.StartBody(framing);
        TIdBodyFeed feed(FParser, static_cast<std::size_t>(io.RecvBufferSize > 0 ? io.RecvBufferSize : 32768), !io.InputBufferIsEmpty());
        io.FeedInput(feed);
        for (const std::string& line : FParser.TrailerLines())
            Response.RawHeaders.Add(TIdIOHandler::DecodeAscii(reinterpret_cast<const std::uint8_t*>(line.data()), line.size()));
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// <meta http-equiv="Name" content="value"> elements of an HTML body become header lines in
// MetaHTTPEquiv; cookies among them are taken in like those of the response head. Attribute
// values may be double-quoted, single-quoted or bare; names are matched case-insensitively;
// comments are skipped.
void TIdCustomHTTP::ProcessMetaHTTPEquiv(const std::string& html)
{
    MetaHTTPEquiv.Clear();
    const std::string lower = IdLowerCase(html);
    std::size_t pos = 0;
    while ((pos = lower.find('<', pos)) != std::string::npos) {
        if (lower.compare(pos, 4, "<!--") == 0) {
            std::size_t close = lower.find("-->", pos + 4);
            if (close == std::string::npos) break;
            pos = close + 3;
            continue;
        }
        if (lower.compare(pos, 5, "<meta") != 0 || pos + 5 >= lower.size() ||
            !(std::isspace(static_cast<unsigned char>(lower[pos + 5])) || lower[pos + 5] == '/')) {
            ++pos;
            continue;
        }
        std::size_t i = pos + 5;
        std::string equiv, content;
        bool hasEquiv = false, hasContent = false;
        while (i < html.size() && html[i] != '>') {
            while (i < html.size() && (std::isspace(static_cast<unsigned char>(html[i])) || html[i] == '/')) ++i;
            std::size_t nameStart = i;
            while (i < html.size() && html[i] != '=' && html[i] != '>' && !std::isspace(static_cast<unsigned char>(html[i]))) ++i;
            std::string name = lower.substr(nameStart, i - nameStart);
            while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
            std::string value;
            if (i < html.size() && html[i] == '=') {
                ++i;
                while (i < html.size() && std::isspace(static_cast<unsigned char>(html[i]))) ++i;
                if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                    char quote = html[i++];
                    std::size_t close = html.find(quote, i);
                    if (close == std::string::npos) close = html.size();
                    value = html.substr(i, close - i);
                    i = close < html.size() ? close + 1 : close;
                } else {
                    std::size_t valueStart = i;
                    while (i < html.size() && html[i] != '>' && !std::isspace(static_cast<unsigned char>(html[i]))) ++i;
                    value = html.substr(valueStart, i - valueStart);
                }
            }
            if (name.empty()) {
                if (i < html.size() && html[i] != '>') ++i;  // a stray character: step over it
                continue;
            }
            if (name == "http-equiv") {
                equiv = value;
                hasEquiv = true;
            } else if (name == "content") {
                content = value;
                hasContent = true;
            }
        }
        if (hasEquiv && hasContent && !IdTrim(equiv).empty()) MetaHTTPEquiv.AddValue(IdTrim(equiv), content);
        pos = i;
    }
    if (MetaHTTPEquiv.Count() > 0) ProcessCookies(MetaHTTPEquiv);
}
