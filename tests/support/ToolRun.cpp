/*
 * Finds the built tools from the test program's own path, quotes one argument for the platform's
 * command line, and runs a command line, collecting its standard output and exit status. On
 * Windows a pipe carries the child's standard output while NUL takes its input and errors.
 * Elsewhere popen runs the line through sh with standard error sent to /dev/null.
 */
#include "ToolRun.h"

#include <cstdio>

#include "platform/Environment.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <sys/wait.h>
#endif

std::string ToolPath(const std::string& name)
{
    std::string self = ExecutablePath();
    // Each pass drops the last path part, first the program's file name and then its folder, e.g.
    // /b/tests/run becomes /b.
    for (int up = 0; up < 2; ++up) self = self.substr(0, self.rfind(kPathDelimiter));
#ifdef _WIN32
    return self + "\\tools\\" + name + ".exe";
#else
    return self + "/tools/" + name;
#endif
}

#ifdef _WIN32

std::string QuoteArg(const std::string& argument)
{
    // Backslashes count only before a quote: double them there, and before the closing quote.
    std::string out = "\"";
    std::size_t slashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // A run of backslashes that meets a quote is doubled, and one more escapes the quote: a\"b
        // becomes "a\\\"b".
        if (c == '"') out.append(slashes * 2 + 1, '\\');
        else out.append(slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

TToolRun RunCommandLine(const std::string& commandLine)
{
    TToolRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
    ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul;
    startup.hStdOutput = writeEnd;
    startup.hStdError = nul;
    PROCESS_INFORMATION info{};
    std::wstring line = std::filesystem::u8path(commandLine).wstring();
    const BOOL started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
    ::CloseHandle(writeEnd);
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        while (::ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) run.Output.append(buffer, n);
        ::WaitForSingleObject(info.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(info.hProcess, &code)) run.Status = static_cast<int>(code);
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    ::CloseHandle(readEnd);
    return run;
}

#else

std::string QuoteArg(const std::string& argument)
{
    std::string r = "'";
    for (char c : argument) r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

TToolRun RunCommandLine(const std::string& commandLine)
{
    TToolRun run;
    FILE* p = popen((commandLine + " 2>/dev/null").c_str(), "r");
    if (!p) return run;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.Output.append(buf, n);
    const int status = pclose(p);
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

#endif
