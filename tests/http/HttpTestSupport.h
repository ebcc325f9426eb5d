#pragma once
// Helpers shared by the HTTP client tests: the wizard's client settings, an event recorder and
// canned responses.
#include <cstdint>
#include <string>
#include <vector>

#include "http/IdHTTP.h"

inline constexpr const char* kWizardUserAgent = "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.8.1.12)";

inline void SetUpLikeWizard(TIdHTTP& http)
{
    http.Request.Accept = "text/html, */*";
    http.Request.UserAgent = kWizardUserAgent;
    http.AllowCookies = true;
    http.HandleRedirects = false;
}

// Records work events as "begin read 300", "work read 300", "end read".
struct WorkLog {
    std::vector<std::string> Events;
    std::vector<std::int64_t> Totals;  // the OnWork totals of read mode, in order

    void Attach(TIdComponent& component)
    {
        component.OnWorkBegin = [this, &component](TIdComponent* sender, TWorkMode mode, std::int64_t max) {
            Events.push_back(std::string(sender == &component ? "" : "foreign ") + "begin " + Mode(mode) + " " + std::to_string(max));
        };
        component.OnWork = [this](TIdComponent*, TWorkMode mode, std::int64_t count) {
            Events.push_back(std::string("work ") + Mode(mode) + " " + std::to_string(count));
            if (mode == TWorkMode::wmRead) Totals.push_back(count);
        };
        component.OnWorkEnd = [this](TIdComponent*, TWorkMode mode) { Events.push_back(std::string("end ") + Mode(mode)); };
    }
    static const char* Mode(TWorkMode mode) { return mode == TWorkMode::wmRead ? "read" : "write"; }
};

// "HTTP/1.1 200 OK" head with a Content-Length and the given extra header lines.
inline std::string Head(const std::string& status, const std::vector<std::string>& lines)
{
    std::string head = status + "\r\n";
    for (const std::string& line : lines) head += line + "\r\n";
    return head + "\r\n";
}

// Deterministic body bytes of any length.
inline std::string Body(std::size_t n, unsigned seed = 1)
{
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}
