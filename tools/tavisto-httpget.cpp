// tavisto-httpget URL FILE [URL FILE]...
//
// Fetches each URL into FILE (created or emptied) with one TIdHTTP set up as the update wizard
// sets it up, and prints one record per line, fields separated by TAB:
//   begin<TAB>read|write<TAB>MAX      work<TAB>read|write<TAB>COUNT      end<TAB>read|write
//   status<TAB>CODE<TAB>STATUS-LINE   after each successful Get
//   error<TAB>CLASS<TAB>CODE<TAB>MESSAGE   then exit 1; the remaining URLs are not fetched
// In texts CR is written \r and LF \n. Exit 0 when all succeeded, 2 on bad usage.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/Stream.h"
#include "http/IdHTTP.h"

namespace {
std::string Escape(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

const char* ModeName(TWorkMode mode)
{
    return mode == TWorkMode::wmRead ? "read" : "write";
}

int ErrorCodeOf(const Exception& e)
{
    if (auto* p = dynamic_cast<const EIdHTTPProtocolException*>(&e)) return p->ErrorCode;
    if (auto* s = dynamic_cast<const EIdSocketError*>(&e)) return s->LastError;
    if (auto* io = dynamic_cast<const EInOutError*>(&e)) return io->ErrorCode;
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || (argc - 1) % 2 != 0) {
        std::fprintf(stderr, "usage: %s URL FILE [URL FILE]...\n", argv[0]);
        return 2;
    }

    TIdHTTP http;
    http.Request.Accept = "text/html, */*";
    http.Request.UserAgent = "Mozilla/5.0 (Windows; U; Windows NT 6.0; it; rv:1.8.1.12)";
    http.AllowCookies = true;
    http.HandleRedirects = false;
    http.HTTPOptions = hoForceEncodeParams;
    http.OnWorkBegin = [](TIdComponent*, TWorkMode mode, std::int64_t max) {
        std::printf("begin\t%s\t%lld\n", ModeName(mode), static_cast<long long>(max));
    };
    http.OnWork = [](TIdComponent*, TWorkMode mode, std::int64_t count) {
        std::printf("work\t%s\t%lld\n", ModeName(mode), static_cast<long long>(count));
    };
    http.OnWorkEnd = [](TIdComponent*, TWorkMode mode) { std::printf("end\t%s\n", ModeName(mode)); };

    for (int i = 1; i + 1 < argc; i += 2) {
        try {
            TFileStream file(argv[i + 1], fmCreate);
            http.Get(argv[i], file);
            std::printf("status\t%d\t%s\n", http.ResponseCode(), Escape(http.ResponseText()).c_str());
        } catch (const Exception& e) {
            std::printf("error\t%s\t%d\t%s\n", e.ClassName(), ErrorCodeOf(e), Escape(e.Message()).c_str());
            std::fflush(stdout);
            return 1;
        } catch (const std::exception& e) {
            std::printf("error\tstd::exception\t0\t%s\n", Escape(e.what()).c_str());
            std::fflush(stdout);
            return 1;
        }
    }
    std::fflush(stdout);
    return 0;
}
