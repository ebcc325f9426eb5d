#pragma once
// The application object: one for the process, the message loop, the call that
// processes pending window messages, the call that ends the program, and the global handler
// that shows an exception escaping an event handler in the standard error box and lets the
// program go on.
#include <exception>
#include <functional>
#include <string>

class TApplication {
public:
    // Creates the toolkit's application object once; later calls return at once. argc/argv must
    // live as long as the application (a toolkit may keep references to them).
    static void Initialize(int& argc, char** argv);
    // For tests and benchmarks: Initialize with an empty command line when no application exists.
    static void EnsureInitialized();
    static bool Initialized();

    static void SetTitle(const std::string& title);
    static std::string Title();

    // Runs the message loop until the main window closes or Terminate is called; returns the
    // exit code of the loop.
    static int Run();
    // Tells the application to end: the message loop returns once control reaches it again.
    static void Terminate();
    static bool Terminated();
    // Test hook: forgets an earlier Terminate, so the next window can run.
    static void ClearTerminated();

    // Processes the pending window messages (repaints, clicks, timers) and returns.
    static void ProcessMessages();
    // Processes the pending messages and draws at once what the log and the bars hold back for
    // the end of their frame: for the moment before work that processes no messages (waiting
    // for a service, copying the update), so that the window shows where that work starts.
    static void PaintPending();

    // The global handler for the exception in flight (call it from a catch block): shows its
    // message in the standard error box, titled with the application title.
    static void HandleException();
    static void ShowException(const std::string& message);
    // Message of the exception in flight, whatever its type.
    static std::string CurrentExceptionMessage();

    // Runs handler; an exception that escapes it goes to HandleException. Every event handler
    // of our controls is called through this.
    static void Guard(const std::function<void()>& handler);

    // The toolkit's side of Terminate: makes the running message loop return.
    static void QuitLoop();

    // Test hook: while set, ShowException hands the message here instead of opening a modal box.
    using TExceptionSink = std::function<void(const std::string& message)>;
    static void SetExceptionSink(TExceptionSink sink);
};
