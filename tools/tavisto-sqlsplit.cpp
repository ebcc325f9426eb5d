// tavisto-sqlsplit FILE
//
// Loads FILE into a TMyScript (no connection) and prints its statement list, one JSON object a
// line, then the count:
//   {"type":0|1|32768,"omit":true|false,"startLine":N,"startOffset":N,"endLine":N,"endOffset":N,"text":"..."}
//   count<TAB>N
// "text" is the statement as read back from the script by its lines and columns. Lines and
// columns are 0-based; columns count characters (UTF-16 code units) of the text.
// On an exception: error<TAB>CLASS<TAB>CODE<TAB>MESSAGE (CR written \r, LF \n), exit 1.
// Exit 0 normal, 2 bad usage.
#include "DbToolArgs.h"
#include "base/Exception.h"
#include "db/MyClasses.h"
#include "db/MyScript.h"

#include <cstdio>
#include <string>

namespace {

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20 || u == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    try {
        TMyScript script;
        script.SQL().LoadFromFile(argv[1]);
        const TDAStatements& list = script.Statements();
        for (const auto& st : list) {
            std::printf("{\"type\":%d,\"omit\":%s,\"startLine\":%lld,\"startOffset\":%lld,\"endLine\":%lld,"
                        "\"endOffset\":%lld,\"text\":%s}\n",
                        st.StatementType, st.Omit ? "true" : "false", static_cast<long long>(st.StartLine),
                        static_cast<long long>(st.StartOffset), static_cast<long long>(st.EndLine),
                        static_cast<long long>(st.EndOffset), JsonString(st.SQL()).c_str());
        }
        std::printf("count\t%d\n", list.Count());
    } catch (const std::exception& e) {
        return PrintErrorLine(e, EscapeLineBreaks);
    }
    std::fflush(stdout);
    return 0;
}
