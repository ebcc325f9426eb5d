// tavisto-query: runs one SQL text as a query dataset (TMyQuery) and prints its fields and rows.
//
//   tavisto-query --server HOST [--port N] --user U --password P [--database D]
//                 [--macro NAME=VALUE]... SQL
//
// Output, UTF-8, one item a line, TAB-separated:
//   fields<TAB>NAME:TYPE:SIZE<TAB>...      TYPE the field type name (String, Integer, Boolean, ...)
//   row<TAB>VALUE<TAB>...                  one per record, each value as AsString, NULL as \N
//   count<TAB>N                            RecordCount
//   error<TAB>CLASS<TAB>CODE<TAB>MESSAGE   on an exception (CODE the server's error code, else 0)
// In values and messages a backslash is written \\, TAB \t, CR \r and LF \n, so every item stays
// on its line and \N cannot be mistaken for a value.
// Exit status: 0 done, 1 after an error line, 2 bad usage.
#include "db/MyAccess.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Escape(const std::string& s) {
    std::string r;
    r.reserve(s.size());
    for (char c : s) {
        switch (c) {
        case '\\': r += "\\\\"; break;
        case '\t': r += "\\t"; break;
        case '\r': r += "\\r"; break;
        case '\n': r += "\\n"; break;
        default: r += c;
        }
    }
    return r;
}

int Usage(const char* why) {
    std::fprintf(stderr,
                 "tavisto-query: %s\n"
                 "usage: tavisto-query --server HOST [--port N] --user U --password P [--database D]\n"
                 "                     [--macro NAME=VALUE]... SQL\n",
                 why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server, user, password, database, sql;
    bool hasServer = false, hasUser = false, hasPassword = false, hasSql = false;
    int port = MYSQL_DEFAULT_PORT;
    std::vector<std::pair<std::string, std::string>> macros;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (a == "--server") {
            if (!value(server)) return Usage("--server needs a value");
            hasServer = true;
        } else if (a == "--port") {
            if (!value(v)) return Usage("--port needs a value");
            char* end = nullptr;
            const long p = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end || p < 1 || p > 65535) return Usage("--port needs a number from 1 to 65535");
            port = static_cast<int>(p);
        } else if (a == "--user") {
            if (!value(user)) return Usage("--user needs a value");
            hasUser = true;
        } else if (a == "--password") {
            if (!value(password)) return Usage("--password needs a value");
            hasPassword = true;
        } else if (a == "--database") {
            if (!value(database)) return Usage("--database needs a value");
        } else if (a == "--macro") {
            if (!value(v)) return Usage("--macro needs NAME=VALUE");
            const auto eq = v.find('=');
            if (eq == std::string::npos || eq == 0) return Usage("--macro needs NAME=VALUE");
            macros.emplace_back(v.substr(0, eq), v.substr(eq + 1));
        } else if (a.size() > 1 && a.compare(0, 2, "--") == 0) {
            return Usage(("unknown option " + a).c_str());
        } else {
            if (hasSql) return Usage("only one SQL text");
            sql = a;
            hasSql = true;
        }
    }
    if (!hasServer || !hasUser || !hasPassword || !hasSql) return Usage("--server, --user, --password and SQL are needed");

    try {
        TMyConnection connection;
        connection.SetServer(server);
        connection.SetPort(port);
        connection.SetUsername(user);
        connection.SetPassword(password);
        connection.SetDatabase(database);
        TMyQuery query("qry");
        query.SetConnection(&connection);
        query.SQL().SetText(sql);
        for (const auto& m : macros) query.MacroByName(m.first).SetValue(m.second);
        query.Open();

        std::string line = "fields";
        for (TField* f : query.Fields())
            line += "\t" + Escape(f->FieldName()) + ":" + FieldTypeName(f->DataType()) + ":" + std::to_string(f->Size());
        std::printf("%s\n", line.c_str());
        for (query.First(); !query.Eof(); query.Next()) {
            line = "row";
            for (TField* f : query.Fields()) line += "\t" + (f->IsNull() ? std::string("\\N") : Escape(f->AsString()));
            std::printf("%s\n", line.c_str());
        }
        std::printf("count\t%d\n", query.RecordCount());
        query.Close();
        connection.Close();
    } catch (const Exception& e) {
        const auto* db = dynamic_cast<const EDAError*>(&e);
        std::printf("error\t%s\t%d\t%s\n", e.ClassName(), db ? db->ErrorCode() : 0, Escape(e.Message()).c_str());
        return 1;
    } catch (const std::exception& e) {
        std::printf("error\t%s\t0\t%s\n", "Exception", Escape(e.what()).c_str());
        return 1;
    }
    return 0;
}
