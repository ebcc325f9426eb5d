#pragma once
// The world of an end-to-end run of the wizard (Linux: namespaces, a private MariaDB and nginx).
#include "support/Isolation.h"

#include <map>
#include <string>
#include <vector>

// The environment of an end-to-end run, set up once per isolated test process by
// scripts/demo-env (so the wizard's fixed database port 3306 is ours, and nothing else on the
// machine is touched):
//   a private MariaDB on 127.0.0.1:3306 with vozivudad.librerie and four companies,
//   a loopback nginx serving UPDATEQZ.txt and the package (the primary URL refuses),
//   an installation under $HOMEDRIVE/Tavisto with config.ini,
//   the product's processes faked by copies of sleep, a recording fake systemctl on PATH.
// The wizard stops and kills the product's processes by name wherever they run, and connects
// to the fixed port 3306, so each end-to-end test runs isolated (tests/support/Isolation.h): a
// test body starts with WIZARD_E2E_ISOLATED(), which outside runs the same test again inside
// fresh PID, mount and network namespaces and reports its result.
#define WIZARD_E2E_ISOLATED() \
    if (TWizardWorld::RunOutside()) return

class TWizardWorld {
public:
    // Outside an isolated run: runs the current test isolated, records a failure when it fails,
    // and returns true (the caller returns). Inside: false.
    static bool RunOutside();
    // Inside an isolated run: sets the world up on the first call (a failure is recorded with its
    // reason, and the result is null). The process's environment then holds the world's
    // variables (HOMEDRIVE, PATH, TMPDIR, update URLs, ...).
    static TWizardWorld* Get();

    const std::string& Dir() const { return FDir; }
    std::string Var(const std::string& name) const;
    std::string InstallRoot() const { return Var("TAVISTO_DEMO_INSTALL_ROOT"); }
    std::string VID() const { return Var("TAVISTO_DEMO_VID"); }
    // Lines the fake systemctl recorded since the last call.
    std::vector<std::string> TakeSystemctlLog();
    // Runs SQL as root through the mariadb client; returns its tab-separated output.
    std::string Sql(const std::string& sql) const;
    // Whether a process with this executable name runs (a /proc walk of our own).
    static bool ProcessRuns(const std::string& exe);

    // Ends everything the world started (called once at the end of the test program).
    static void Shutdown();

private:
    bool SetUp(std::string& why);
    std::string FDir;
    bool FOwned = true;  // set up (and so ended) by this process
    std::map<std::string, std::string> FVars;
};
