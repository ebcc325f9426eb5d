#pragma once
// TCP client components: TIdTCPConnection owns the transport and disconnects it;
// TIdTCPClientCustom adds the target and the connect settings and makes the connection.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "IdComponent.h"
#include "IdIOHandlerStack.h"

using TIdNotifyEvent = std::function<void(TIdComponent* ASender)>;

class TIdTCPConnection : public TIdComponent {
public:
    TIdTCPConnection();
    ~TIdTCPConnection() override;

    // The transport; null until the first connect unless one was given.
    TIdIOHandler* IOHandler() const { return FIOHandler; }
    // Gives a transport that the caller keeps owning (null: none). A managed transport in place
    // is freed.
    void SetIOHandler(TIdIOHandler* handler);

    virtual bool Connected();
    // When the transport is open: status "Disconnecting.", close, OnDisconnected, "Disconnected.".
    // Never raises.
    virtual void Disconnect();
    // Lets the transport notice a close by the peer (raising EIdConnClosedGracefully when asked).
    void CheckForGracefulDisconnect(bool raiseExceptionIfDisconnected = true);

    TIdNotifyEvent OnConnected;
    TIdNotifyEvent OnDisconnected;

protected:
    // Installs a transport this component creates and frees.
    void SetManagedIOHandler(std::unique_ptr<TIdIOHandler> handler);
    void FreeManagedIOHandler();
    bool IsManagedIOHandler() const { return FManagedIOHandler != nullptr; }

    TIdIOHandler* FIOHandler = nullptr;

private:
    std::unique_ptr<TIdIOHandler> FManagedIOHandler;
};

class TIdTCPClientCustom : public TIdTCPConnection {
public:
    // "Already connected." when connected; host-required / port-required (no text) for an empty
    // host or port 0. Creates the default transport (TIdIOHandlerStack, managed, work target =
    // this component) when none is given, copies the settings into it and opens it. On failure
    // the transport is closed (a managed one freed) and the exception passes on.
    virtual void Connect();

    std::string Host;
    int Port = 0;
    int ConnectTimeout = 0;
    int ReadTimeout = IdTimeoutDefault;
    TIdIPVersion IPVersion = TIdIPVersion::Id_IPv4;
    std::string BoundIP;
    std::uint16_t BoundPort = 0;
    std::uint16_t BoundPortMin = 0;
    std::uint16_t BoundPortMax = 0;
    TIdReuseSocket ReuseSocket = TIdReuseSocket::rsOSDependent;
    bool UseNagle = true;
};
