#pragma once
// The product's services and programs around the copy over the installation: all eight are
// looked for before anything is stopped, the running ones are stopped (services through the
// service manager, programs terminated) with a second's wait after each, and afterwards the
// services that ran are started again by the restart rules (ShouldRestart in InstallRun.h).
#include <array>
#include <functional>
#include <string>

class TProductServices {
public:
    // Receives each log line just before the step it names runs.
    using TLog = std::function<void(const std::string& line)>;

    // "Stop QZ Services", then per running process its stop line and its stop.
    void Stop(const TLog& log);
    // "Restart QZ Services", then per service to start its restart line and its start. When Stop
    // never ran, nothing counts as running and nothing is started.
    void Restart(const TLog& log);
    // Nothing counts as running (a new run).
    void Forget() { FWasRunning.fill(false); }
    const std::array<bool, 8>& WasRunning() const { return FWasRunning; }

private:
    std::array<bool, 8> FWasRunning{};  // per product process, before the stop
};
