#pragma once
// Base of the HTTP client and its transport: work (progress) events and status events.
//
// Work state is kept once per mode. Begin/End pairs nest: only the outermost Begin raises
// OnWorkBegin (and resets Count), only the outermost End raises OnWorkEnd, and DoWork adds to
// Count and raises OnWork with the running total while a Begin is open. A component with a
// WorkTarget passes all three calls on to it, so the transport's progress is raised by the
// HTTP client itself (ASender = the client).
#include <cstdint>
#include <functional>
#include <string>

enum class TWorkMode { wmRead, wmWrite };

enum class TIdStatus { hsResolving, hsConnecting, hsConnected, hsDisconnecting, hsDisconnected, hsStatusText };

class TIdComponent;

// Event signatures. The first argument is the component that raises the event.
using TWorkBeginEvent = std::function<void(TIdComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCountMax)>;
using TWorkEvent = std::function<void(TIdComponent* ASender, TWorkMode AWorkMode, std::int64_t AWorkCount)>;
using TWorkEndEvent = std::function<void(TIdComponent* ASender, TWorkMode AWorkMode)>;
using TIdStatusEvent = std::function<void(TIdComponent* ASender, TIdStatus AStatus, const std::string& AStatusText)>;

class TIdComponent {
public:
    TIdComponent() = default;
    virtual ~TIdComponent() = default;
    TIdComponent(const TIdComponent&) = delete;
    TIdComponent& operator=(const TIdComponent&) = delete;

    void BeginWork(TWorkMode mode, std::int64_t size = 0);
    void DoWork(TWorkMode mode, std::int64_t count);
    void EndWork(TWorkMode mode);
    void DoStatus(TIdStatus status, const std::string& text);

    TWorkBeginEvent OnWorkBegin;
    TWorkEvent OnWork;
    TWorkEndEvent OnWorkEnd;
    TIdStatusEvent OnStatus;

    TIdComponent* WorkTarget = nullptr;  // receives this component's work calls when set

private:
    struct TWorkInfo {
        std::int64_t Count = 0;  // bytes reported since the outermost begin
        std::int64_t Max = 0;    // size announced at the outermost begin (0: unknown)
        int Level = 0;           // begin/end nesting depth
    };
    TWorkInfo FWorkInfos[2];
    TWorkInfo& Info(TWorkMode mode) { return FWorkInfos[mode == TWorkMode::wmRead ? 0 : 1]; }
};
