#pragma once
// Progress of an unattended run as plain lines on a stream (standard output), for a person at a
// terminal or a log collector:
//
//   [ 42%] Company 2/3 KDF0102 (Bottega Verdi S.n.c.): updated, 5 scripts
//
// One line per step of a phase and per company. The percentage never goes back, also when
// companies finish out of order. Lines are written whole and flushed at once; Line may be called
// from several threads.
#include <cstdio>
#include <mutex>
#include <string>

class TRunProgress {
public:
    explicit TRunProgress(std::FILE* out) : FOut(out) {}

    // Writes "[ppp%] text"; percent is clamped to 0..100 and to no less than the last one.
    void Line(int percent, const std::string& text);
    int LastPercent() const { return FLast; }

private:
    std::FILE* FOut;
    std::mutex FLock;
    int FLast = 0;
};

// Where a phase's steps sit on the 0..100 scale of a run.
namespace progress {
inline constexpr int Start = 0;
inline constexpr int Manifest = 5;
inline constexpr int Catalogue = 10;
inline constexpr int DownloadFrom = 10;  // the download runs from here ...
inline constexpr int DownloadTo = 40;    // ... to here
inline constexpr int Unpacked = 45;
inline constexpr int Stopped = 50;
inline constexpr int Copied = 55;
inline constexpr int CompaniesFrom = 55;  // the companies share the span up to ...
inline constexpr int CompaniesTo = 95;    // ... here
inline constexpr int Restarted = 97;
inline constexpr int Done = 100;

// The share of a span that done of total items give.
int Within(int from, int to, long long done, long long total);
}  // namespace progress
