#pragma once
// URL splitting for the HTTP client.
//
//   protocol "://" [user [":" password] "@"] (host | "[" ipv6 "]") [":" port] "/" path document
//   ["?" params]                       (params: everything after the first "?")
//   document = name ["#" bookmark]     (the part after the last "/" of the path)
// A "#" after the "?" ends the params as well: a fragment never reaches the request.
//
// Before splitting, every backslash after the optional "protocol://" is turned into "/", up to
// the first "?" or "#". No percent-encoding or decoding is applied.
#include <string>

#include "IdStack.h"

class TIdURI {
public:
    TIdURI() = default;
    explicit TIdURI(const std::string& uri) { SetURI(uri); }

    void SetURI(const std::string& uri);
    // Path + Document, then "?" + Params when there are any.
    std::string GetPathAndParams() const;

    std::string Protocol;
    std::string Host;
    std::string Port;
    std::string Path;
    std::string Document;
    std::string Params;
    std::string Bookmark;
    std::string Username;
    std::string Password;
    TIdIPVersion IPVersion = TIdIPVersion::Id_IPv4;

    // The backslash normalisation alone.
    static std::string NormalizePath(const std::string& uri);
    // Resolves path against base (a folder path ending in "/"): a path beginning with "/" stands
    // alone; "." and ".." segments are applied either way; ".." never climbs above "/".
    static std::string ResolvePath(const std::string& base, const std::string& path);
};
