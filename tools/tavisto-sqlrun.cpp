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
#include "DbToolArgs.h"
#include "db/DBAccess.h"
#include "db/MyScript.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    TDbToolArgs args;
    std::string why;
    if (!args.Parse(argc, argv, why)) {
        std::fprintf(stderr,
                     "tavisto-sqlrun: %s\nusage: tavisto-sqlrun --server HOST [--port N] --user U --password P "
                     "[--database D] [--macro NAME=VALUE]... FILE\n",
                     why.c_str());
        return 2;
    }

    int executed = 0, failed = 0;
    try {
        TMyConnection connection;
        args.Apply(connection);

        TMyScript script;
        script.Connection = &connection;
        script.SQL().LoadFromFile(args.Argument);
        for (const auto& [name, value] : args.Macros) script.MacroByName(name).SetValue(value);
        script.OnError = [&](TDAScript*, const std::exception& e, const std::string& sql, TErrorAction& action) {
            ++failed;
            std::printf("failed\t%d\t%s\t%s\n", DbErrorCodeOf(e), EscapeLineBreaks(e.what()).c_str(),
                        EscapeLineBreaks(sql).c_str());
            action = eaContinue;
        };
        script.AfterExecute = [&](TDAScriptProcessor*, const std::string& sql) {
            ++executed;
            std::printf("executed\t%s\n", EscapeLineBreaks(sql).c_str());
        };
        // As the updater does: the statement list first (so a script the lexer cannot read runs
        // nothing), then the run.
        script.Statements();
        script.Execute();
        connection.Close();
    } catch (const std::exception& e) {
        return PrintErrorLine(e, EscapeLineBreaks);
    }
    std::printf("done\t%d\t%d\n", executed, failed);
    std::fflush(stdout);
    return 0;
}
