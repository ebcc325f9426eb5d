// tavisto-sqlrun --server HOST [--port N] --user U --password P [--database D]
//                [--macro NAME=VALUE]... FILE
//
// Runs the script FILE with a TMyScript on a TMyConnection with those settings. Every failing
// statement is reported and the run goes on (OnError chooses eaContinue). One record a line,
// fields separated by TAB, CR written \r and LF \n:
//   failed<TAB>CODE<TAB>MESSAGE<TAB>SQL     per failed statement (CODE: the EMyError code, else 0)
//   executed<TAB>SQL                         per executed statement (failed ones included)
//   done<TAB>EXECUTED<TAB>FAILED             at the end
//   error<TAB>CLASS<TAB>CODE<TAB>MESSAGE     an exception out of the run (then exit 1)
// Macros are set after the file is loaded (a name the script does not use is an error).
// Exit 0 normal, 1 after an error line, 2 bad usage.
#include "base/Exception.h"
#include "db/DBAccess.h"
#include "db/MyAccess.h"
#include "db/MyClasses.h"
#include "db/MyScript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

int ErrorCodeOf(const std::exception& e) {
    if (auto* my = dynamic_cast<const EMyError*>(&e)) return my->ErrorCode();
    return 0;
}

const char* ClassOf(const std::exception& e) {
    if (auto* ex = dynamic_cast<const Exception*>(&e)) return ex->ClassName();
    return "std::exception";
}

int Usage(const char* self) {
    std::fprintf(stderr,
                 "usage: %s --server HOST [--port N] --user U --password P [--database D] "
                 "[--macro NAME=VALUE]... FILE\n",
                 self);
    return 2;
}

bool ParsePort(const char* text, int& port) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v <= 0 || v > 65535) return false;
    port = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string server, user, password, database, file;
    bool hasServer = false, hasUser = false, hasPassword = false;
    int port = 3306;
    std::vector<std::pair<std::string, std::string>> macros;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--server" && hasValue) {
            server = argv[++i];
            hasServer = true;
        } else if (arg == "--port" && hasValue) {
            if (!ParsePort(argv[++i], port)) return Usage(argv[0]);
        } else if (arg == "--user" && hasValue) {
            user = argv[++i];
            hasUser = true;
        } else if (arg == "--password" && hasValue) {
            password = argv[++i];
            hasPassword = true;
        } else if (arg == "--database" && hasValue) {
            database = argv[++i];
        } else if (arg == "--macro" && hasValue) {
            const std::string m = argv[++i];
            const auto eq = m.find('=');
            if (eq == std::string::npos || eq == 0) return Usage(argv[0]);
            macros.emplace_back(m.substr(0, eq), m.substr(eq + 1));
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(argv[0]);
        } else if (file.empty()) {
            file = arg;
        } else {
            return Usage(argv[0]);
        }
    }
    if (!hasServer || !hasUser || !hasPassword || file.empty()) return Usage(argv[0]);

    int executed = 0, failed = 0;
    try {
        TMyConnection connection;
        connection.SetServer(server);
        connection.SetPort(port);
        connection.SetUsername(user);
        connection.SetPassword(password);
        connection.SetDatabase(database);

        TMyScript script;
        script.Connection = &connection;
        script.SQL().LoadFromFile(file);
        for (const auto& [name, value] : macros) script.MacroByName(name).SetValue(value);
        script.OnError = [&](TDAScript*, const std::exception& e, const std::string& sql, TErrorAction& action) {
            ++failed;
            std::printf("failed\t%d\t%s\t%s\n", ErrorCodeOf(e), Escape(e.what()).c_str(), Escape(sql).c_str());
            action = eaContinue;
        };
        script.AfterExecute = [&](TDAScriptProcessor*, const std::string& sql) {
            ++executed;
            std::printf("executed\t%s\n", Escape(sql).c_str());
        };
        // As the updater does: the statement list first (so a script the lexer cannot read runs
        // nothing), then the run.
        script.Statements();
        script.Execute();
        connection.Close();
    } catch (const std::exception& e) {
        std::printf("error\t%s\t%d\t%s\n", ClassOf(e), ErrorCodeOf(e), Escape(e.what()).c_str());
        std::fflush(stdout);
        return 1;
    }
    std::printf("done\t%d\t%d\n", executed, failed);
    std::fflush(stdout);
    return 0;
}
