#pragma once
// The process-wide handler for an exception that escapes an event handler and that the program
// shows and goes on after (a script statement's eaException, a failing window event). The window
// layer installs the real one (a message box); without one the message goes to standard error.
#include <exception>
#include <functional>

using TApplicationExceptionHandler = std::function<void(const std::exception& E)>;

// Replaces the handler; an empty one restores the standard-error default. Safe from any thread.
void SetApplicationExceptionHandler(TApplicationExceptionHandler handler);
// Hands E to the handler in force.
void ApplicationHandleException(const std::exception& E);
