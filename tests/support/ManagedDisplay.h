#pragma once
// A private X display with a real window manager on it (Xvfb and openbox), for what a person sees
// only once a window manager has taken a window in: the title it reads, the frame, the place on
// the screen. A Qt program picks its display once, so a test that needs one runs itself again in
// a new process on that display (RunUnderWindowManager).
#include <sys/types.h>

#include <string>

class TManagedDisplay {
public:
    TManagedDisplay() = default;
    ~TManagedDisplay();  // stops the window manager and the X server
    TManagedDisplay(const TManagedDisplay&) = delete;
    TManagedDisplay& operator=(const TManagedDisplay&) = delete;

    // Starts Xvfb on a free display and openbox on it, and waits until openbox manages the
    // screen. False, with the reason, when either cannot start.
    bool Start(std::string& why);
    const std::string& Name() const { return FName; }  // ":N"

private:
    pid_t FServer = -1;
    pid_t FManager = -1;
    std::string FName;
};

// True inside the second run made by RunUnderWindowManager (TAVISTO_UNDER_WM is "1").
bool IsUnderWindowManager();

// Outside: starts a managed display, runs the current test again in a new process of this
// program on it (QT_QPA_PLATFORM=xcb), records a failure with that run's output when it fails,
// and returns true (the caller returns). Inside that run: false, and the test goes on.
bool RunUnderWindowManager();

// Properties of a window of $DISPLAY, read with xprop as any X client would read them.
std::string WindowNetName(unsigned long window);  // _NET_WM_NAME (UTF-8); empty when unset
bool IsWindowManaged(unsigned long window);       // the manager has given it WM_STATE
