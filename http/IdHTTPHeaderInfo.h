#pragma once
// Header state of HTTP requests and responses: the entity fields both share, the request fields
// that are turned into header lines before a send, and the response fields parsed from a
// received header block.
#include <cstdint>
#include <string>
#include <vector>

#include "IdHeaderList.h"

class TIdEntityHeaderInfo {
public:
    virtual ~TIdEntityHeaderInfo() = default;
    virtual void Clear();
    // Fills the fields from RawHeaders.
    virtual void ProcessHeaders();
    // Rebuilds RawHeaders from the fields.
    virtual void SetHeaders();
    bool HasContentLength() const { return ContentLength >= 0; }
    // ContentType without parameters, lower case ("text/html").
    std::string MediaType() const;

    std::string CacheControl;
    std::string CharSet;
    std::string Connection;
    std::string ContentDisposition;
    std::string ContentEncoding;
    std::string ContentLanguage;
    std::int64_t ContentLength = -1;   // -1: none (or not a number)
    std::string ContentRangeUnits;
    std::int64_t ContentRangeStart = -1;
    std::int64_t ContentRangeEnd = -1;
    std::int64_t ContentRangeInstanceLength = -1;
    std::string ContentType;           // as sent, parameters included
    std::string ContentVersion;
    std::string Date;
    std::string ETag;
    std::string Expires;
    std::string LastModified;
    std::string Pragma;
    std::string TransferEncoding;
    TIdHeaderList CustomHeaders;
    TIdHeaderList RawHeaders;
};

class TIdRequestHeaderInfo : public TIdEntityHeaderInfo {
public:
    void Clear() override;
    // Order of the lines: Connection, Content-Version, Content-Disposition, Content-Encoding,
    // Content-Language, Content-Type (with "; charset=" CharSet), Content-Length (when >= 0),
    // Cache-control, Date, ETag, Expires, Pragma, Transfer-Encoding, the custom lines,
    // Proxy-Connection, Host, Accept, Accept-Charset, Accept-Encoding, Accept-Language, From,
    // Referer, User-Agent, Range, If-Modified-Since, X-HTTP-Method-Override; each only when set.
    void SetHeaders() override;

    std::string Accept = "text/html, */*";
    std::string AcceptCharSet;
    std::string AcceptEncoding;
    std::string AcceptLanguage;
    std::string From;
    std::string Host;
    std::string MethodOverride;
    std::string ProxyConnection;
    std::string Referer;
    std::string UserAgent;
    std::string Username;
    std::string Password;
    std::string RangesUnits = "bytes";
    std::vector<std::string> Ranges;  // "0-99", "500-", ...
};

class TIdResponseHeaderInfo : public TIdEntityHeaderInfo {
public:
    void Clear() override;
    void ProcessHeaders() override;

    std::string AcceptRanges;
    std::string Location;
    std::string ProxyConnection;
    std::string Server;
    std::vector<std::string> WWWAuthenticate;
    std::vector<std::string> ProxyAuthenticate;
};

// Decimal integer with optional sign and surrounding blanks; false when not one or out of range.
bool IdTryStrToInt64(const std::string& s, std::int64_t& value);
