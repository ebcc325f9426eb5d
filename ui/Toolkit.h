#pragma once
// What the shared code of the window layer asks of the toolkit in use (ui/qt or ui/win32).
#include <string>

// The standard error box, titled with the application title.
void ToolkitShowError(const std::string& title, const std::string& message);
