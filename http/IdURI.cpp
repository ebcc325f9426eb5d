/*
 * Splits a URL text into the public fields of TIdURI, rebuilds the request target from them and
 * resolves relative paths. SetURI clears every field and runs NormalizePath first, then peels off
 * protocol, query, credentials, host and port, and last path, document and fragment, so a second
 * call keeps nothing of the first URL. GetPathAndParams reads only what SetURI filled, and
 * ResolvePath needs no parsed state.
 */
#include "IdURI.h"

#include <vector>

std::string TIdURI::NormalizePath(const std::string& uri)
{
    std::string out = uri;
    std::size_t start = 0;
    std::size_t sep = out.find("://");
    if (sep != std::string::npos) start = sep + 3;
    for (std::size_t i = start; i < out.size(); ++i) {
        if (out[i] == '?' || out[i] == '#') break;
        if (out[i] == '\\') out[i] = '/';
    }
    return out;
}

void TIdURI::SetURI(const std::string& uri)
{
    Protocol.clear();
    Host.clear();
    Port.clear();
    Path.clear();
    Document.clear();
    Params.clear();
    Bookmark.clear();
    Username.clear();
    Password.clear();
    IPVersion = TIdIPVersion::Id_IPv4;

    std::string rest = NormalizePath(uri);
    std::string documentPart;

    std::size_t sep = rest.find("://");
    if (sep != std::string::npos) {
        Protocol = rest.substr(0, sep);
        rest.erase(0, sep + 3);
        // The query is cut off at the first "?" before the authority is split, so a "/" or "@"
        // inside it never reaches host or path; a fragment still in it is removed at the end.
        std::size_t q = rest.find('?');
        if (q != std::string::npos) {
            Params = rest.substr(q + 1);
            rest.erase(q);
        }
        std::size_t slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);

        // A password may itself hold an at sign; the host never does.
        std::size_t at = authority.rfind('@');
        if (at != std::string::npos) {
            std::string credentials = authority.substr(0, at);
            authority.erase(0, at + 1);
            // The username runs to the first colon and the password keeps any later colons; ":p@h"
            // leaves both empty.
            std::size_t colon = credentials.find(':');
            Username = credentials.substr(0, colon);
            if (colon != std::string::npos) Password = credentials.substr(colon + 1);
            if (Username.empty()) Password.clear();
        }

        std::size_t open = authority.find('[');
        std::size_t close = authority.find(']');
        if (open != std::string::npos && close != std::string::npos && open < close) {
            Host = authority.substr(open + 1, close - open - 1);
            IPVersion = TIdIPVersion::Id_IPv6;
            std::size_t colon = authority.find(':', close + 1);
            if (colon != std::string::npos) Port = authority.substr(colon + 1);
        } else {
            std::size_t colon = authority.find(':');
            Host = authority.substr(0, colon);
            if (colon != std::string::npos) Port = authority.substr(colon + 1);
        }

        std::size_t last = rest.rfind('/');
        if (last == std::string::npos) {
            Path = "/";
            documentPart = rest;
        } else {
            Path = "/" + rest.substr(0, last + 1);
            documentPart = rest.substr(last + 1);
        }
    } else {
        std::size_t q = rest.find('?');
        if (q != std::string::npos) {
            Params = rest.substr(q + 1);
            rest.erase(q);
        }
        // Without a protocol Path is the given text up to its last "/", with no "/" put in front,
        // and stays empty when there is none.
        std::size_t last = rest.rfind('/');
        if (last == std::string::npos) {
            documentPart = rest;
        } else {
            Path = rest.substr(0, last + 1);
            documentPart = rest.substr(last + 1);
        }
    }

    std::size_t hash = documentPart.find('#');
    Document = documentPart.substr(0, hash);
    if (hash != std::string::npos) Bookmark = documentPart.substr(hash + 1);
    // A fragment after the query is no part of it either: it must never reach the request line.
    std::size_t paramsHash = Params.find('#');
    if (paramsHash != std::string::npos) {
        // A "#" in the document part wins for Bookmark; one after the "?" fills it only when the
        // document had none.
        if (hash == std::string::npos) Bookmark = Params.substr(paramsHash + 1);
        Params.erase(paramsHash);
    }
}

std::string TIdURI::GetPathAndParams() const
{
    std::string out = Path + Document;
    if (!Params.empty()) out += "?" + Params;
    return out;
}

std::string TIdURI::ResolvePath(const std::string& base, const std::string& path)
{
    // An absolute path ignores base; otherwise the two are concatenated as they are, so base needs
    // its trailing "/".
    std::string joined = !path.empty() && path[0] == '/' ? path : base + path;
    // Split on "/", apply "." and "..", keep a trailing "/" (a folder path stays one).
    std::vector<std::string> segments;
    std::size_t i = 0;
    const bool trailingSlash = !joined.empty() && joined.back() == '/';
    // Running to i == size yields a final empty segment after a trailing "/", dropped like those
    // of "//". Trace "/a/b/" + "../c": a, b, ".." pops b, then c, giving "/a/c".
    while (i <= joined.size()) {
        std::size_t next = joined.find('/', i);
        if (next == std::string::npos) next = joined.size();
        std::string seg = joined.substr(i, next - i);
        if (seg == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        i = next + 1;
    }
    std::string out = "/";
    for (std::size_t k = 0; k < segments.size(); ++k) {
        out += segments[k];
        if (k + 1 < segments.size() || trailingSlash) out += "/";
    }
    // A path ending in "." or ".." names a folder.
    if (!segments.empty() && out.back() != '/' &&
        (joined.size() >= 2 && (joined.compare(joined.size() - 2, 2, "/.") == 0 || (joined.size() >= 3 && joined.compare(joined.size() - 3, 3, "/..") == 0))))
        out += "/";
    // For "/a/b/.." the segments end as [a], out is "/a", and the check above makes it "/a/".
    return out;
}
