/*
 * TIdTCPConnection reaches its transport through FIOHandler, which points either at a caller-owned
 * handler or at FManagedIOHandler, which the component owns; SetIOHandler, SetManagedIOHandler and
 * FreeManagedIOHandler keep the two consistent. TIdTCPClientCustom::Connect validates the target,
 * creates the default transport when none is set, copies its settings in on every connect, opens
 * it and reports the status. The connection holds a stack usage count for its whole lifetime.
 */
#include "IdTCPClient.h"

#include "IdException.h"
#include "base/Format.h"

TIdTCPConnection::TIdTCPConnection()
{
    TIdStack::IncUsage();
}

TIdTCPConnection::~TIdTCPConnection()
{
    // Closed without events: the owner's handlers may already be gone.
    if (FIOHandler && FIOHandler->Opened()) {
        try {
            // Failures are swallowed because a destructor must not throw.
            FIOHandler->Close();
        } catch (...) {
        }
    }
    FIOHandler = nullptr;
    FManagedIOHandler.reset();
    TIdStack::DecUsage();
}

void TIdTCPConnection::SetIOHandler(TIdIOHandler* handler)
{
    // Passing the handler already in place is a no-op, so handing back the managed one does not
    // free it.
    if (handler == FIOHandler) return;
    FreeManagedIOHandler();
    FIOHandler = handler;
}

void TIdTCPConnection::SetManagedIOHandler(std::unique_ptr<TIdIOHandler> handler)
{
    FreeManagedIOHandler();
    FManagedIOHandler = std::move(handler);
    FIOHandler = FManagedIOHandler.get();
}

void TIdTCPConnection::FreeManagedIOHandler()
{
    // Nulls FIOHandler only when it points at the managed handler, so it never dangles after the
    // reset; a caller-owned pointer is left in place.
    if (FManagedIOHandler && FIOHandler == FManagedIOHandler.get()) FIOHandler = nullptr;
    FManagedIOHandler.reset();
}

bool TIdTCPConnection::Connected()
{
    return FIOHandler && FIOHandler->Connected();
}

void TIdTCPConnection::Disconnect()
{
    // A transport that is not open gets no events, so a second Disconnect is silent.
    if (!FIOHandler || !FIOHandler->Opened()) return;
    try {
        DoStatus(TIdStatus::hsDisconnecting, "Disconnecting.");
        FIOHandler->Close();
        if (OnDisconnected) OnDisconnected(this);
        DoStatus(TIdStatus::hsDisconnected, "Disconnected.");
    } catch (...) {
        // Closing runs in clean-up paths; an event handler's failure must not mask the cause.
    }
}

void TIdTCPConnection::CheckForGracefulDisconnect(bool raiseExceptionIfDisconnected)
{
    // Without a transport nothing can be checked; the not-connected error comes only when a raise
    // was asked for.
    if (FIOHandler) FIOHandler->CheckForDisconnect(raiseExceptionIfDisconnected);
    else if (raiseExceptionIfDisconnected) throw EIdNotConnected("Not Connected");
}

void TIdTCPClientCustom::Connect()
{
    // Connected polls the transport, so a peer that closed while data was still buffered still
    // counts as connected here.
    if (Connected()) throw EIdAlreadyConnected("Already connected.");
    if (Host.empty()) throw EIdHostRequired("");
    if (Port == 0) throw EIdPortRequired("");
    // The transport holds a 16-bit port; a larger number must not wrap onto another port.
    if (Port < 0 || Port > 65535) throw EIdPortRequired(Format("Invalid port number %d.", Port));

    if (!FIOHandler) {
        auto handler = std::make_unique<TIdIOHandlerStack>();
        // Routes the transport's progress events to this component and forwards its status texts
        // to this component's own DoStatus.
        handler->WorkTarget = this;
        handler->OnStatus = [this](TIdComponent*, TIdStatus status, const std::string& text) { DoStatus(status, text); };
        SetManagedIOHandler(std::move(handler));
    }
    TIdIOHandler& h = *FIOHandler;
    // Copied on every connect, so changes made between connects take effect and overwrite a given
    // transport's values; the bind, IP-version, reuse and Nagle settings reach only a
    // TIdIOHandlerStack.
    h.Host = Host;
    h.Port = static_cast<std::uint16_t>(Port);
    h.ConnectTimeout = ConnectTimeout;
    h.ReadTimeout = ReadTimeout;
    if (auto* stack = dynamic_cast<TIdIOHandlerStack*>(&h)) {
        stack->BoundIP = BoundIP;
        stack->BoundPort = BoundPort;
        stack->BoundPortMin = BoundPortMin;
        stack->BoundPortMax = BoundPortMax;
        stack->IPVersion = IPVersion;
        stack->ReuseSocket = ReuseSocket;
        stack->UseNagle = UseNagle;
    }
    try {
        h.Open();
    } catch (...) {
        // A caller-owned transport is closed too; a managed one is freed so the next Connect
        // builds a fresh one, and the original exception is rethrown.
        h.Close();
        if (IsManagedIOHandler()) FreeManagedIOHandler();
        throw;
    }
    // Reached only after Open succeeded.
    DoStatus(TIdStatus::hsConnected, "Connected.");
    if (OnConnected) OnConnected(this);
}
