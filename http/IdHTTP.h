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
// none of the error body. Transport failures raise the EIdException family (IdException.h);
// so does a 2xx body that ends before its Content-Length or its last chunk
// (EIdConnClosedGracefully) or whose framing cannot be trusted (EIdHTTPMalformedResponse), and a
// server too slow for the low-speed limit (EIdSocketError 10060). The response is read by
// TIdHTTPResponseParser, fed by the transport.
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
#include "IdHTTPResponseParser.h"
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
    // "100 Continue" heads before the final one; more raise EIdTooManyInterimResponses, so a
    // server cannot keep us reading heads for ever.
    int MaxInterimResponses = 16;
    // Low-speed limit of every wait for response bytes (head and body): fewer than
    // LowSpeedLimit bytes per second over a whole period of LowSpeedTime seconds raises the
    // socket error for a time-out (10060). 100 bytes/s over 120 s lets a real download over a
    // poor line complete: the slowest data lines still in use (GSM data at about 1200 bytes/s,
    // GPRS at a few KB/s) stay ten times above it even while they lose most of their
    // throughput to retransmissions, and a line that goes silent for a minute or more (a
    // mobile handover, TCP's retransmission back-off) survives as long as the rest of the
    // period brings 12,000 bytes. A server that sends a byte a minute, or nothing, is cut off
    // after two minutes. 0 in either switches it off.
    int LowSpeedLimit = 100;
    int LowSpeedTime = 120;
    // A body into a memory stream (the manifest) past this many bytes raises "Data is too large
    // for stream", so an endless one cannot exhaust memory. 0: no limit.
    std::int64_t MaxMemoryBodyLength = 64 * 1024 * 1024;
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
    TWhatNext ProcessResponse();
    [[noreturn]] void RaiseProtocolException(int firstBytesTimeout);
    void ReadBody(int firstBytesTimeout, bool isCallersBody);
    void ReadFramedBody(TStream* stream);
    void ProcessMetaHTTPEquiv(const std::string& html);
    void ProcessCookies(const TIdHeaderList& headers);

    TIdURI FURI;
    TIdHTTPResponseParser FParser;  // the response being read
    std::unique_ptr<TIdCookieManager> FCookieManager;
    int FRedirectCount = 0;
    int FAuthRetries = 0;
    int FAuthProxyRetries = 0;
    bool FRequestStarted = false;  // this request has begun to use the connection
};

class TIdHTTP : public TIdCustomHTTP {};

