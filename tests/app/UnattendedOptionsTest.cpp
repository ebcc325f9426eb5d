// The command line of the unattended mode: what selects it, what it accepts, what it refuses.
#include <gtest/gtest.h>

#include "app/UnattendedOptions.h"

namespace {

using Args = std::vector<std::string>;

// Fixes which argument lists go to the command line: an empty list and single-dash window options
// stay with the wizard, while "-h" or any double-dash argument selects it, even after window
// options.
TEST(UnattendedOptions, OnlyDoubleDashArgumentsSelectTheCommandLineMode) {
    EXPECT_FALSE(WantsCommandLineMode({}));
    // The window layer's own options keep going to the wizard.
    EXPECT_FALSE(WantsCommandLineMode({"-platform", "offscreen"}));
    EXPECT_TRUE(WantsCommandLineMode({"--unattended"}));
    EXPECT_TRUE(WantsCommandLineMode({"-platform", "xcb", "--plan"}));
    EXPECT_TRUE(WantsCommandLineMode({"-h"}));
    EXPECT_TRUE(WantsCommandLineMode({"--unatended"}));  // a typo is refused, not a wizard opened
}

TEST(UnattendedOptions, AcceptedForms) {
    // Each row is a command line that must parse; Unattended is expected in every row, so "--plan"
    // alone also turns it on, and the defaults are an empty report and a parallel of 1.
    struct Case {
        const char* name;
        Args args;
        bool plan;
        std::string report;
        int parallel;
    } cases[] = {
        {"bare", {"--unattended"}, false, "", 1},
        {"report and parallel", {"--unattended", "--report", "r.json", "--parallel", "4"}, false, "r.json", 4},
        {"inline values", {"--parallel=8", "--report=/tmp/a b.json", "--unattended"}, false, "/tmp/a b.json", 8},
        {"plan implies unattended", {"--plan", "--report", "p.json"}, true, "p.json", 1},
        {"plan with unattended", {"--unattended", "--plan"}, true, "", 1},
        {"largest parallel", {"--unattended", "--parallel", "64"}, false, "", 64},
        {"report named like an option", {"--unattended", "--report", "--plan"}, false, "--plan", 1},
    };
    // The rows cover values given as "--opt value" and "--opt=value", in any order, with 64 as the
    // largest parallel, and a report value taken as it stands even when it starts with "--".
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the row's name to any failure, since one loop checks every row.
        SCOPED_TRACE(c.name);
        const TUnattendedOptions o = ParseCommandLine(c.args);
        EXPECT_TRUE(o.Unattended);
        EXPECT_FALSE(o.Help);
        EXPECT_EQ(o.Plan, c.plan);
        EXPECT_EQ(o.ReportFile, c.report);
        EXPECT_EQ(o.Parallel, c.parallel);
    }
}

// "--help" and "-h" set Help even when other options come first. The usage text must name each
// option, the limit 64 and the report schema's path.
TEST(UnattendedOptions, HelpWinsOverEverythingElse) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).Help);
    EXPECT_TRUE(ParseCommandLine({"-h"}).Help);
    EXPECT_TRUE(ParseCommandLine({"--unattended", "--help"}).Help);
    const std::string usage = UsageText();
    for (const char* word : {"--unattended", "--plan", "--report FILE", "--parallel N", "64", "docs/run-report.schema.json"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}

TEST(UnattendedOptions, RefusedCommandLines) {
    // Each row must throw EUsageError whose message contains says; 0 and 65 fail while 64 passes
    // above, so parallel runs from 1 to 64 inclusive.
    struct Case {
        const char* name;
        Args args;
        const char* says;
    } cases[] = {
        {"unknown option", {"--unattended", "--quiet"}, "unknown option \"--quiet\""},
        {"typo", {"--unatended"}, "unknown option"},
        {"report without a file", {"--unattended", "--report"}, "--report needs a value"},
        {"empty report name", {"--unattended", "--report="}, "--report needs a file name"},
        {"parallel without a number", {"--unattended", "--parallel"}, "--parallel needs a value"},
        {"parallel zero", {"--unattended", "--parallel", "0"}, "from 1 to 64"},
        {"parallel too large", {"--unattended", "--parallel", "65"}, "from 1 to 64"},
        {"parallel not a number", {"--unattended", "--parallel", "four"}, "from 1 to 64"},
        {"parallel with a tail", {"--unattended", "--parallel=4x"}, "from 1 to 64"},
        {"parallel negative", {"--unattended", "--parallel", "-2"}, "from 1 to 64"},
        {"twice", {"--unattended", "--parallel", "2", "--parallel", "3"}, "given twice"},
        {"value on a flag", {"--unattended=yes"}, "takes no value"},
        {"options without the mode", {"--report", "r.json"}, "need --unattended or --plan"},
        {"a stray word", {"--unattended", "now"}, "unknown option \"now\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseCommandLine(c.args);
            // Reached only when nothing was thrown; ADD_FAILURE records it and the loop goes on to
            // the next row.
            ADD_FAILURE() << "accepted";
        } catch (const EUsageError& e) {
            // Only part of the message is matched, and the whole message is printed when it is
            // missing.
            EXPECT_NE(e.Message().find(c.says), std::string::npos) << e.Message();
        }
    }
}

}  // namespace
