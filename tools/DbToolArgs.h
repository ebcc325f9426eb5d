#pragma once
// What the database drivers (tavisto-sqlrun, tavisto-query) share: the connection options, the
// escaping of fields in their TAB-separated output, and the error line.
//
//   --server HOST [--port N] --user U --password P [--database D] [--macro NAME=VALUE]... ARG
#include "base/Exception.h"
#include "db/MyAccess.h"
#include "db/MyClasses.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

// CR and LF written \r and \n, so that a record stays on its line.
inline std::string EscapeLineBreaks(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// The database error code of an exception, 0 for any other.
inline int DbErrorCodeOf(const std::exception& e)
{
    if (auto* db = dynamic_cast<const EDAError*>(&e)) return db->ErrorCode();
    return 0;
}

// error<TAB>CLASS<TAB>CODE<TAB>MESSAGE; returns the exit status 1.
template <class Escape>
int PrintErrorLine(const std::exception& e, Escape escape)
{
    const auto* ex = dynamic_cast<const Exception*>(&e);
    std::printf("error\t%s\t%d\t%s\n", ex ? ex->ClassName() : "Exception", DbErrorCodeOf(e), escape(e.what()).c_str());
    std::fflush(stdout);
    return 1;
}

struct TDbToolArgs {
    std::string Server, User, Password, Database;
    int Port = MYSQL_DEFAULT_PORT;
    std::vector<std::pair<std::string, std::string>> Macros;
    std::string Argument;  // the one positional argument (FILE or SQL)

    // Parses argv; on bad usage returns false with the reason in why.
    bool Parse(int argc, char** argv, std::string& why)
    {
        bool hasServer = false, hasUser = false, hasPassword = false, hasArgument = false;
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            auto value = [&](std::string& out) {
                if (i + 1 >= argc) return false;
                out = argv[++i];
                return true;
            };
            std::string v;
            if (a == "--server") {
                if (!value(Server)) return Fail(why, "--server needs a value");
                hasServer = true;
            } else if (a == "--port") {
                if (!value(v)) return Fail(why, "--port needs a value");
                char* end = nullptr;
                const long p = std::strtol(v.c_str(), &end, 10);
                if (v.empty() || *end || p < 1 || p > 65535) return Fail(why, "--port needs a number from 1 to 65535");
                Port = static_cast<int>(p);
            } else if (a == "--user") {
                if (!value(User)) return Fail(why, "--user needs a value");
                hasUser = true;
            } else if (a == "--password") {
                if (!value(Password)) return Fail(why, "--password needs a value");
                hasPassword = true;
            } else if (a == "--database") {
                if (!value(Database)) return Fail(why, "--database needs a value");
            } else if (a == "--macro") {
                const auto eq = value(v) ? v.find('=') : std::string::npos;
                if (eq == std::string::npos || eq == 0) return Fail(why, "--macro needs NAME=VALUE");
                Macros.emplace_back(v.substr(0, eq), v.substr(eq + 1));
            } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
                return Fail(why, "unknown option " + a);
            } else {
                if (hasArgument) return Fail(why, "only one " + a + " expected");
                Argument = a;
                hasArgument = true;
            }
        }
        if (!hasServer || !hasUser || !hasPassword || !hasArgument)
            return Fail(why, "--server, --user, --password and the last argument are needed");
        return true;
    }

    void Apply(TMyConnection& connection) const
    {
        connection.SetServer(Server);
        connection.SetPort(Port);
        connection.SetUsername(User);
        connection.SetPassword(Password);
        connection.SetDatabase(Database);
    }

private:
    static bool Fail(std::string& why, std::string text)
    {
        why = std::move(text);
        return false;
    }
};
