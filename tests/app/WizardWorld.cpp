/*
 * Builds the end-to-end world at most once per test process and keeps the outcome in GWorld,
 * GTried and GWhyNot. A failed setup is never retried, and later calls report the same reason. Get
 * either adopts the world named by TAVISTO_WIZARD_WORLD_DIR or calls SetUp, which makes a
 * temporary directory, runs scripts/demo-env setup in it and imports chosen variables from its env
 * file. A global gtest environment calls Shutdown at program end. Shutdown tears down and deletes
 * a world this process set up, and only forgets an adopted one. The remaining members query the
 * world: its variables, the fake systemctl log, SQL and a /proc scan.
 */
#include "WizardWorld.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// ---------------------------------------------------------------- the world

namespace {

TWizardWorld* GWorld = nullptr;
bool GTried = false;
std::string GWhyNot;

// Ends the world when the test program ends.
class TWorldEnvironment : public ::testing::Environment {
public:
    void TearDown() override { TWizardWorld::Shutdown(); }
};
// Registering at namespace scope runs before the tests start, and gtest takes ownership of the
// environment object.
[[maybe_unused]] ::testing::Environment* const GEnvironment = ::testing::AddGlobalTestEnvironment(new TWorldEnvironment);

}  // namespace

TWizardWorld* TWizardWorld::Get() {
    if (!GTried) {
        GTried = true;
        auto* world = new TWizardWorld;
        if (const char* adopted = std::getenv("TAVISTO_WIZARD_WORLD_DIR"); adopted != nullptr && *adopted != '\0') {
            // A program started by an end-to-end test (in its namespace, with its environment)
            // uses that test's world and leaves it to that test to end.
            world->FDir = adopted;
            world->FOwned = false;
            // An adopted world copies every inherited variable, not just the filtered names,
            // because the launching test already exported them.
            for (char** e = environ; *e != nullptr; ++e) {
                const std::string entry = *e;
                const std::size_t eq = entry.find('=');
                if (eq != std::string::npos) world->FVars[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
            GWorld = world;
        } else if (world->SetUp(GWhyNot)) {
            GWorld = world;
        } else {
            delete world;
        }
    }
    // The failure is added on every call that finds no world, so each test that asks reports it,
    // not only the first.
    if (GWorld == nullptr) ADD_FAILURE() << "the end-to-end world could not be set up: " << GWhyNot;
    return GWorld;
}

bool TWizardWorld::SetUp(std::string& why) {
    // Inside the isolated run (RunOutside): loopback only, port 3306 free, our own /proc.
    if (!BringLoopbackUp(why)) return false;
    char dir[] = "/tmp/tav-wizard-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        why = "mkdtemp failed";
        return false;
    }
    FDir = dir;
    // A temporary folder of this world's own: servers name their temporary files after their
    // process id, which repeats across isolated runs that share /tmp.
    const std::string tmp = FDir + "/tmp-setup";
    mkdir(tmp.c_str(), 0700);
    // TMPDIR is exported before the script runs, so the servers it starts inherit the private
    // folder.
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string script = std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-env";
    std::string output;
    // ZrClearing does not run, so the run shows a service that is neither stopped nor started.
    const int rc = RunShell("TAVISTO_DEMO_NOT_RUNNING=ZrClearingSrv.exe " + ShellQuote(script) + " setup " + ShellQuote(FDir) +
                                " 2>&1",
                            &output);
    if (rc != 0) {
        why = "scripts/demo-env setup failed:\n" + output;
        return false;
    }
    std::string env;
    // Sourcing in bash and printing with env -0 gives NUL-separated entries, so a value containing
    // a newline stays one entry.
    if (RunShell("bash -c " + ShellQuote("source " + ShellQuote(FDir + "/env") + " && env -0"), &env) != 0) {
        why = "cannot read " + FDir + "/env";
        return false;
    }
    std::size_t pos = 0;
    while (pos < env.size()) {
        const std::size_t end = env.find('\0', pos);
        const std::string entry = env.substr(pos, end - pos);
        // When no NUL remains, the tail is the last entry and the loop ends after it.
        pos = end == std::string::npos ? env.size() : end + 1;
        const std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq);
        // Only these names are kept. For example TAVISTO_DEMO_VID is stored and exported, while
        // HOME is dropped.
        if (name.rfind("TAVISTO_", 0) == 0 || name == "HOMEDRIVE" || name == "PATH" || name == "TMPDIR" ||
            name.rfind("XDG_", 0) == 0) {
            FVars[name] = entry.substr(eq + 1);
            setenv(name.c_str(), FVars[name].c_str(), 1);
        }
    }
    // Programs started by a test inherit this variable and adopt the world instead of setting up
    // another.
    setenv("TAVISTO_WIZARD_WORLD_DIR", FDir.c_str(), 1);
    return true;
}

std::string TWizardWorld::Var(const std::string& name) const {
    auto it = FVars.find(name);
    return it == FVars.end() ? std::string() : it->second;
}

std::vector<std::string> TWizardWorld::TakeSystemctlLog() {
    const std::string path = Var("TAVISTO_SYSTEMCTL_LOG");
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Truncating after reading makes the next call return only lines written since this one.
    std::ofstream(path, std::ios::trunc);
    return lines;
}

std::string TWizardWorld::Sql(const std::string& sql) const {
    std::string out;
    // The exit code is ignored. Errors come back inside the returned text because stderr is merged
    // into it.
    RunShell("mariadb --no-defaults -N -B --default-character-set=utf8mb4 --socket=" +
                 ShellQuote(Var("TAVISTO_DEMO_MYSQL_SOCKET")) + " -uroot --password=" +
                 ShellQuote(Var("TAVISTO_DEMO_ROOT_PASSWORD")) + " -e " + ShellQuote(sql) + " 2>&1",
             &out);
    return out;
}

bool TWizardWorld::ProcessRuns(const std::string& exe) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (dirent* e = readdir(proc)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
        char target[4096];
        const std::string link = std::string("/proc/") + e->d_name + "/exe";
        // readlink does not add a terminator, hence the one byte kept free and the explicit NUL.
        // Processes whose link cannot be read are skipped.
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        target[n] = '\0';
        std::string path = target;
        const std::string deleted = " (deleted)";
        // A replaced executable's link ends in " (deleted)". Stripping it lets "/x/sleep
        // (deleted)" match "sleep".
        if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        // Only the basename is compared. Without a slash, rfind gives npos and npos + 1 wraps to
        // 0, so the whole path is used.
        if (path.substr(path.rfind('/') + 1) == exe) {
            found = true;
            break;
        }
    }
    closedir(proc);
    return found;
}

bool TWizardWorld::RunOutside() {
    if (IsIsolated()) return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::string output;
    const int rc = RunSelfIsolated({"--gtest_filter=" + name}, &output);
    // The child must both exit with 0 and report exactly one passed test. A filter that matched
    // nothing also counts as a failure.
    if (rc != 0 || output.find("[  PASSED  ] 1 test") == std::string::npos)
        ADD_FAILURE() << "the isolated run of " << name << " failed (exit " << rc << "):\n" << output;
    // Returns true even after a failure, so the outer test body always stops here.
    return true;
}

void TWizardWorld::Shutdown() {
    if (GWorld == nullptr) return;
    // An adopted world belongs to the test that launched this process, so only the object is
    // freed.
    if (!GWorld->FOwned) {
        delete GWorld;
        GWorld = nullptr;
        return;
    }
    const std::string script = std::string(TAVISTO_SOURCE_DIR) + "/scripts/demo-env";
    RunShell(ShellQuote(script) + " teardown " + ShellQuote(GWorld->FDir) + " >/dev/null 2>&1");
    // Setting TAVISTO_KEEP_WIZARD_WORLD to any value leaves the directory on disk after teardown.
    if (std::getenv("TAVISTO_KEEP_WIZARD_WORLD") == nullptr) RunShell("rm -rf " + ShellQuote(GWorld->FDir));
    delete GWorld;
    GWorld = nullptr;
}
