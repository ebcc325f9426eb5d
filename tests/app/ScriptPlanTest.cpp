/*
 * Tests how update scripts are ordered and chosen: TScriptList sorts names without case by the
 * locale's collation and drops duplicates, PlanCompanyScripts picks the scripts whose VID sorts
 * after a company's, filtered by extension and two trigger flags, and ListScriptFiles lists a
 * folder's files matching a pattern.
 */
#include "app/ScriptPlan.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "support/ScratchFolder.h"

namespace {

// Reduces planned runs to file names, the form the expectations are written in.
std::vector<std::string> FileNames(const std::vector<TScriptRun>& runs) {
    std::vector<std::string> out;
    for (const TScriptRun& r : runs) out.push_back(r.FileName());
    return out;
}

// Duplicates are found without case and the first spelling added is kept: 1709.DBQZ stays, the
// later 1710.DBQZ is dropped.
TEST(ScriptPlan, ListIsSortedWithoutCaseAndIgnoresDuplicates) {
    TScriptList list;
    for (const char* n : {"1710.trgqz", "1710.dbqz", "1709.DBQZ", "1710.trcqz", "1710.DBQZ", "17100.dbqz", "1709.dbqz"})
        list.Add(n);
    const std::vector<std::string> expected = {"1709.DBQZ", "1710.dbqz", "1710.trcqz", "1710.trgqz", "17100.dbqz"};
    EXPECT_EQ(list.Names(), expected);
}

// The list follows the locale's collation, not the bytes: "_" sorts before the digits, and a
// hyphen counts only between names otherwise equal, so the scripts run in the system's order.
TEST(ScriptPlan, ListFollowsTheLocaleCollationForUnderscoresAndHyphens) {
    TScriptList list;
    for (const char* n : {"1710a.dbqz", "1710-1.dbqz", "17100.dbqz", "1710_1.dbqz", "1710.dbqz", "1710_1.DBQZ"})
        list.Add(n);
    const std::vector<std::string> expected = {"1710.dbqz", "1710_1.dbqz", "17100.dbqz", "1710-1.dbqz", "1710a.dbqz"};
    EXPECT_EQ(list.Names(), expected);
}

TEST(ScriptPlan, ChoosesScriptsPerCompany) {
    const std::vector<std::string> scripts = {"1709.dbqz", "1710.dbqz", "1710.trcqz", "1710.trgqz", "1711.dbqz"};
    struct Case {
        const char* name;
        std::string vid;
        bool trig, trin;
        std::vector<std::string> expected;
    };
    // trin admits .trcqz and trig .trgqz, .dbqz regardless; a script is taken when its VID sorts
    // after the company's, so 1709 takes from 1710 on.
    const std::vector<Case> cases = {
        {"client trigger only", "1709", false, true, {"1710.dbqz", "1710.trcqz", "1711.dbqz"}},
        {"both triggers", "1709", true, true, {"1710.dbqz", "1710.trcqz", "1710.trgqz", "1711.dbqz"}},
        {"no triggers", "1709", false, false, {"1710.dbqz", "1711.dbqz"}},
        {"up to date", "1711", true, true, {}},
        {"empty VID takes all", "", false, false, {"1709.dbqz", "1710.dbqz", "1711.dbqz"}},
        // Texts, not numbers: 99 sorts after 1710.
        {"text comparison", "99", true, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileNames(PlanCompanyScripts(scripts, c.vid, c.trig, c.trin)), c.expected);
    }
}

TEST(ScriptPlan, NamesAreTrimmedSplitAtFirstDotAndExtensionsCompareWithCase) {
    // Two of five are planned: the padded 1710.dbqz after trimming and 1712.trgqz with trig set;
    // 1710.DBQZ and 1710.db.qz lack the exact extension, and 1711 has none.
    const auto runs = PlanCompanyScripts({" 1710.dbqz ", "1710.DBQZ", "1710.db.qz", "1711", "1712.trgqz"}, "1", true, false);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].VID, "1710");
    EXPECT_EQ(runs[0].LogLine(), "Launch Script db = 1710.dbqz");
    EXPECT_EQ(runs[1].LogLine(), "Launch Script trigger = 1712.trgqz");
    // The VID of the last name given, and empty for no names.
    EXPECT_EQ(LastScriptVid({"1709.dbqz", "1712.trgqz"}), "1712");
    EXPECT_EQ(LastScriptVid({}), "");
}

TEST(ScriptPlan, ListsMatchingFilesButNotFolders) {
    TScratchFolder dir;
    for (const char* n : {"1710.dbqz", "1711.DBQZ", ".1712.dbqz", "1710.trgqz", "notes.txt"})
        std::ofstream(dir.Path() + "/" + n) << "x";
    MakeFolder(dir.Path() + "/1713.dbqz");
    // The pattern matches without case and takes hidden files, the folder named like a script is
    // left out, and a missing folder gives an empty list rather than an error.
    const std::vector<std::string> expected = {".1712.dbqz", "1710.dbqz", "1711.DBQZ"};
    EXPECT_EQ(ListScriptFiles(dir.Path(), "*.dbqz"), expected);
    EXPECT_TRUE(ListScriptFiles(dir.Path() + "/missing", "*.dbqz").empty());
}

}  // namespace
