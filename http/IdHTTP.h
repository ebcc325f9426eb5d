#pragma once
// HTTP/1.1 GET client.
//
// Typical use (the update wizard):
//   TIdHTTP http;
//   http.Request.UserAgent = "...";
//   http.OnWorkBegin = [](TIdComponent* sender, TWorkMode mode, std::int64_t max) { ... };
//   http.OnWork      = [](TIdComponent* sender, TWorkMode mode, std::int64_t count) { ... };
//   TMemoryStream manifest;
//   http.Get("http://host/tvupdate/UPDATEQZ.txt", manifest);   // raises on any failure
//
// Get returns only for a final 2xx status, with the body written at the stream's position (the
// stream is not owned, not rewound). Any other status raises EIdHTTPProtocolException
// (ErrorCode = status, Message() = status line, ErrorMessage = error body), and the stream gets
// none of the error body. Transport failures raise the EIdException family (IdException.h).
// Redirects are not followed unless HandleRedirects is set; authentication, proxies, secure
// transports and content decoding are not offered: 401/407 raise, an https URL raises
// "IOHandler value is not valid" before any network activity, only "identity" is accepted.
//
// Work events: the sender is this component (the transport passes its progress on to it). For a
// 2xx body of Content-Length N: OnWorkBegin(wmRead, N), then OnWork with the running total for
// the bytes that came with the head and once per block of up to 32768 bytes, then
// OnWorkEnd(wmRead). Chunked bodies and bodies read until close begin with 0; a chunked total
// includes the chunk framing. Error bodies raise the same events before the exception.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "IdCookieManager.h"
#include "IdException.h"
#include "IdHTTPHeaderInfo.h"
#include "IdTCPClient.h"
#include "IdURI.h"

class TStream;
class TIdCustomHTTP;

enum class TIdHTTPProtocolVersion { pv1_0, pv1_1 };

// HTTPOptions flags.
enum : unsigned { hoInProcessAuth = 1u, hoKeepOrigProtocol = 2u, hoForceEncodeParams = 4u };

class TIdHTTPRequest : public TIdRequestHeaderInfo {
public:
    std::string Method;
    std::string URL;             // the full URL while a call starts, then the request target
    TStream* Source = nullptr;   // request body (none for GET)
    TIdIPVersion IPVersion = TIdIPVersion::Id_IPv4;
};

class TIdHTTPResponse : public TIdResponseHeaderInfo {
public:
    explicit TIdHTTPResponse(TIdCustomHTTP& owner) : FOwner(owner) {}
    void Clear() override;

    // Second blank-separated token of the status line as a number; -1 when it is none.
    int ResponseCode() const;
    // Whether the connection stays open after this response (see the .cpp).
    bool KeepAlive();

    std::string ResponseText;                    // status line without its line end
    TIdHTTPProtocolVersion ResponseVersion = TIdHTTPProtocolVersion::pv1_1;
    TStream* ContentStream = nullptr;            // the caller's stream during a call

private:
    friend class TIdCustomHTTP;
    TIdCustomHTTP& FOwner;
    bool FForceClose = false;  // the call was stopped after the head: the connection must go
};

// OnRedirect: dest and method may be changed; handled answers whether to follow.
using TIdHTTPRedirectEvent = std::function<void(TIdComponent* ASender, std::string& dest, int& numRedirect, bool& handled, std::string& method)>;
// OnHeadersAvailable: setting VContinue false stops the call before the body.
using TIdHTTPHeadersAvailableEvent = std::function<void(TIdComponent* ASender, TIdHeaderList& headers, bool& VContinue)>;

class TIdCustomHTTP : public TIdTCPClientCustom {
public:
    TIdCustomHTTP();
    ~TIdCustomHTTP() override;

    void Get(const std::string& url, TStream& responseContent);

    int ResponseCode() const { return Response.ResponseCode(); }
    const std::string& ResponseText() const { return Response.ResponseText; }
    // The remembered target; relative URLs resolve against it.
    TIdURI& URL() { return FURI; }
    // Null until the first response when AllowCookies is set.
    TIdCookieManager* CookieManager() { return FCookieManager.get(); }
    int RedirectCount() const { return FRedirectCount; }

    TIdHTTPRequest Request;
    TIdHTTPResponse Response{*this};
    TIdHeaderList MetaHTTPEquiv;  // meta http-equiv lines of the last text/html body

    bool AllowCookies = true;
    bool HandleRedirects = false;
    int RedirectMaximum = 15;
    TIdHTTPProtocolVersion ProtocolVersion = TIdHTTPProtocolVersion::pv1_1;
    unsigned HTTPOptions = hoForceEncodeParams;
    int MaxAuthRetries = 3;
    int MaxHeaderLines = 255;  // a longer header block (or chunk trailer) raises EIdTooManyHeaderLines
    // An error body only feeds EIdHTTPProtocolException::ErrorMessage: it is read whole (the
    // connection stays in step, the work events report it all) but only its first
    // MaxErrorBodyLength bytes are kept, so an endless one cannot grow memory.
    std::int64_t MaxErrorBodyLength = 1024 * 1024;

    TIdHTTPRedirectEvent OnRedirect;
    TIdHTTPHeadersAvailableEvent OnHeadersAvailable;

protected:
    // Runs a request: steps of URL merge, connect or reuse, send, read the head and decide.
    void DoRequest(const std::string& method, const std::string& url, TStream* source, TStream* responseContent);

private:
    enum class TWhatNext { wnJustExit, wnGoToURL };

    void PrepareRequest();
    void ConnectToHost();
    void SendRequest();
    void ReadResult();
    std::vector<std::string> ReadHeaderBlock(bool closeEndsBlock);
    TWhatNext ProcessResponse();
    [[noreturn]] void RaiseProtocolException(int firstBytesTimeout);
    void ReadBody(int firstBytesTimeout);
    void ReadChunked(TStream* stream);
    void ProcessMetaHTTPEquiv(const std::string& html);
    void ProcessCookies(const TIdHeaderList& headers);

    TIdURI FURI;
    std::unique_ptr<TIdCookieManager> FCookieManager;
    int FRedirectCount = 0;
    int FAuthRetries = 0;
    int FAuthProxyRetries = 0;
    bool FRequestStarted = false;  // this request has begun to use the connection
};

class TIdHTTP : public TIdCustomHTTP {};

// Hexadecimal chunk size of a chunk-size line: extensions after ";" dropped, blanks trimmed.
// 0 when the rest is not a hexadecimal number that fits a non-negative 32-bit integer, so a
// malformed or oversized size ends the body like the last chunk.
int ParseChunkSize(const std::string& line);
