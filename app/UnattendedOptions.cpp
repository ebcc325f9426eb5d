/*
 * Decides whether the arguments call for the command-line mode and parses them into
 * TUnattendedOptions, raising EUsageError for anything it cannot accept. Each argument is split at
 * its first '=' into a name and an inline value. An option that takes a value uses the inline one
 * or else consumes the next argument. After the loop, help skips all further checks, a plan
 * implies an unattended run, and any other run must be unattended.
 */
#include "app/UnattendedOptions.h"

#include <charconv>

bool WantsCommandLineMode(const std::vector<std::string>& args) {
    for (const std::string& a : args)
        if (a == "-h" || a.rfind("--", 0) == 0) return true;
    return false;
}

namespace {

// Splits "--name=value" into name and value; true when there was a "=".
bool SplitInline(const std::string& arg, std::string& name, std::string& value) {
    // Only the first '=' splits: "--report=a=b.json" gives the name "--report" and the value
    // "a=b.json".
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos) {
        // value stays as the caller left it; callers go by the returned flag, not by value.
        name = arg;
        return false;
    }
    name = arg.substr(0, eq);
    value = arg.substr(eq + 1);
    return true;
}

int ParseParallel(const std::string& text) {
    int n = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no '+' or leading spaces, so "+4" and " 4" fail; "4x" fails on ptr != end,
    // and "0" or anything above kMaxParallel fails the range check.
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (text.empty() || ec != std::errc() || ptr != end || n < 1 || n > kMaxParallel)
        throw EUsageError("--parallel needs a whole number from 1 to " + std::to_string(kMaxParallel) + ", not \"" +
                          text + "\"");
    return n;
}

}  // namespace

TUnattendedOptions ParseCommandLine(const std::vector<std::string>& args) {
    TUnattendedOptions o;
    bool reportGiven = false, parallelGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name, value;
        const bool hasInline = SplitInline(args[i], name, value);
        // The value of an option that takes one: inline, else the next argument.
        auto takeValue = [&]() -> std::string {
            if (hasInline) return value;
            if (i + 1 >= args.size()) throw EUsageError(name + " needs a value");
            // ++i consumes the next argument so the loop skips it; "--report --plan" takes
            // "--plan" as the file name.
            return args[++i];
        };
        auto noValue = [&] {
            if (hasInline) throw EUsageError(name + " takes no value");
        };
        if (name == "--help" || name == "-h") {
            noValue();
            o.Help = true;
        } else if (name == "--unattended") {
            noValue();
            o.Unattended = true;
        } else if (name == "--plan") {
            noValue();
            o.Plan = true;
        } else if (name == "--report") {
            // A second --report is rejected even when both values match, while flags such as
            // --plan may repeat freely.
            if (reportGiven) throw EUsageError("--report given twice");
            o.ReportFile = takeValue();
            // An empty inline value, as in "--report=", gets past takeValue and is caught here.
            if (o.ReportFile.empty()) throw EUsageError("--report needs a file name");
            reportGiven = true;
        } else if (name == "--parallel") {
            if (parallelGiven) throw EUsageError("--parallel given twice");
            o.Parallel = ParseParallel(takeValue());
            parallelGiven = true;
        } else {
            // Anything else, including positional words and single-dash options other than "-h",
            // ends parsing at once.
            throw EUsageError("unknown option \"" + args[i] + "\"");
        }
    }
    // Help overrides everything else: "--help --parallel 0" is not checked further, but
    // "--parallel 0 --help" has already raised.
    if (o.Help) return o;
    if (o.Plan) o.Unattended = true;
    // Reached by "--report x" alone, and also with no arguments at all, since no mode was asked
    // for.
    if (!o.Unattended) throw EUsageError("--report and --parallel need --unattended or --plan");
    return o;
}

std::string UsageText() {
    return R"(Usage: TavistoUpdater                      open the update wizard
       TavistoUpdater --unattended [--report FILE] [--parallel N]
       TavistoUpdater --plan [--report FILE]
       TavistoUpdater --help

Brings the TAVISTO installation and every company database up to the newest update, as the
wizard does, without a window and without a display.

  --unattended     run the whole update: read config.ini, find the newest update (local
                   folder, primary server, fallback server), list the companies, download,
                   verify and unpack the package, stop the services and programs, copy the
                   update, run each company's scripts, restart the services, save the .uplog
                   in the installation folder
  --plan           stop after unpacking and say what a run would do: which scripts each
                   company would get; nothing in the installation, the services or the
                   databases is changed
  --report FILE    write a JSON report of the run to FILE, also when the run fails (its
                   schema: docs/run-report.schema.json)
  --parallel N     update up to N companies at once, each on its own database connection
                   (1 to 64; default 1: one after the other, in catalogue order)
  --help, -h       this text

Progress goes to standard output, one line per step and per company, with a percentage;
errors go to standard error.

Exit status:
  0   every company updated or already up to date (also when there was nothing to do);
      a plan that could be made
  2   the update was installed, but at least one company needs attention (failed
      statements, or not updated)
  1   nothing was installed (no configuration, no manifest, download or verification
      failed, the copy failed and the installation was restored)
  64  bad command line
)";
}
