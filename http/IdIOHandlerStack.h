#pragma once
// The default transport: the IO handler over one TCP socket (TIdSocketHandle). Open() resolves
// Host and connects to Port; the client copies its settings in before every connect.
#include <functional>
#include <memory>
#include <string>

#include "IdIOHandler.h"
#include "IdSocketHandle.h"
#include "IdStack.h"

enum class TIdReuseSocket { rsOSDependent, rsTrue, rsFalse };

using TIdSocketEvent = std::function<void(TIdComponent* ASender)>;

class TIdIOHandlerStack : public TIdIOHandler {
public:
    TIdIOHandlerStack();
    ~TIdIOHandlerStack() override;

    // Opens the handler and, Host and Port being set, connects (see ConnectClient).
    void Open() override;

    TIdSocketHandle* Binding() { return FBinding.get(); }

    TIdIPVersion IPVersion = TIdIPVersion::Id_IPv4;
    std::string BoundIP;
    std::uint16_t BoundPort = 0;
    std::uint16_t BoundPortMin = 0;
    std::uint16_t BoundPortMax = 0;
    TIdReuseSocket ReuseSocket = TIdReuseSocket::rsOSDependent;
    bool UseNagle = true;  // true: the no-delay option stays off
    TIdSocketEvent OnBeforeBind;
    TIdSocketEvent OnAfterBind;
    TIdSocketEvent OnSocketAllocated;

protected:
    void ConnectClient();
    bool SourceIsAvailable() override;
    bool SourceReadable(int timeoutMs) override;
    long ReadDataFromSource(void* buffer, std::size_t length, int* error) override;
    long WriteDataToTarget(const void* buffer, std::size_t length, int* error) override;
    void CloseSource() override;

private:
    void ConnectWithTimeout(int timeoutMs);

    std::unique_ptr<TIdSocketHandle> FBinding;
};
