#include "app/InstallRun.h"

#include "base/Format.h"

std::string CopyDestination(std::string_view installRoot, std::string_view installName) {
    // Either delimiter ends a folder, so that a Windows root such as C:\Tavisto\ works alike.
    auto isDelimiter = [](char c) { return c == '/' || c == '\\'; };
    std::string_view root = installRoot;
    if (!root.empty() && isDelimiter(root.back())) root.remove_suffix(1);
    // installName is the root's last folder; a root that does not end in it (never the case for
    // the wizard's values) loses its last folder all the same.
    if (!installName.empty() && root.size() > installName.size() &&
        root.substr(root.size() - installName.size()) == installName &&
        isDelimiter(root[root.size() - installName.size() - 1])) {
        root.remove_suffix(installName.size());
        return std::string(root);
    }
    const std::size_t slash = root.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(root.substr(0, slash + 1));
}

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

std::string FormatRunStamp(const std::tm& t) {
    return Format("%04d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
}

std::string RunLogFileName(std::string_view installRoot, std::string_view vid, const std::tm& localTime) {
    return std::string(installRoot) + std::string(vid) + "." + FormatRunStamp(localTime) + ".uplog";
}

const std::vector<TProductProcess>& ProductProcesses() {
    static const std::vector<TProductProcess> table = {
        {"ZrReplicatorSrv.exe", true, "Stop Replicator...", "ZrReplicator", "Restart Replicator...", false},
        {"ZrReceiveSrv.exe", true, "Stop Receiver...", "ZrReceiver", "Restart Receiver...", false},
        {"ZrTerminatorSrv.exe", true, "Stop Terminator...", "ZrTerminator", "Restart Terminator...", false},
        {"ZrDispatchSrv.exe", true, "Stop Dispatcher...", "ZrDispatcher", "Restart Dispatcher...", false},
        {"ZrClearingSrv.exe", true, "Stop Clearing...", "ZrClearing", "Restart Clearing...", false},
        {"ZrListeningSrv.exe", true, "Stop Listening...", "ZrListening", "Restart Listening...", true},
        {"ZUDedu.exe", false, "Stop ZUDedu...", nullptr, nullptr, false},
        {"QZCounter.exe", false, "Stop QZSales...", nullptr, nullptr, false},
    };
    return table;
}

// Services are stopped and started by the system's service command: "net" on Windows, where the
// product's services are Windows services; systemd's on Linux.
#ifdef _WIN32
constexpr const char* kServiceCommand = "net";
#else
constexpr const char* kServiceCommand = "systemctl";
#endif

std::string StopCommand(const TProductProcess& p) { return std::string(kServiceCommand) + " stop " + p.ServiceName; }

std::string StartCommand(const TProductProcess& p) { return std::string(kServiceCommand) + " start " + p.ServiceName; }

bool ShouldRestart(const TProductProcess& p, bool wasRunning, bool runningNow) {
    if (!p.IsService || !wasRunning) return false;
    return p.RestartWithoutCheck || !runningNow;
}

std::int32_t Low32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

std::string DownloadProgressText(std::int64_t workCount, std::int32_t barMax) {
    return Format("Scaricato %lldkb di %dkb", static_cast<long long>(workCount / 1024), barMax / 1024);
}
