// libFuzzer target: arbitrary bytes as a web server's answer, fed straight to the response
// parser the way the transport feeds it (what the parser did not take is offered again, in
// front of the next bytes; the peer closes after the last byte).
//
// The input is read three times: whole, byte by byte and in pieces of seven bytes. Only the
// product's own exceptions may escape, and all three readings must agree on the outcome (head,
// body, trailers, or the failure's message): a difference means the parser depends on how the
// bytes arrive. A crash, a sanitizer report, a hang or growing memory is a finding too.
#include <cstdint>
#include <string>
#include <vector>

#include "base/Exception.h"
#include "http/IdHTTPResponseParser.h"

namespace {
struct Outcome {
    std::string Failure;
    std::string Status;
    std::vector<std::string> Headers;
    std::vector<std::string> Trailers;
    std::string Body;
    std::int64_t ContentLength = -1;

    bool operator==(const Outcome&) const = default;
};

Outcome Read(const std::uint8_t* data, std::size_t size, std::size_t piece)
{
    Outcome out;
    TIdHTTPResponseParser p;
    p.OnBody = [&](const std::uint8_t* bytes, std::size_t n) { out.Body.append(reinterpret_cast<const char*>(bytes), n); };
    std::string pending;
    try {
        for (std::size_t at = 0; at < size && !p.IsDone(); at += piece) {
            pending.append(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
            while (!pending.empty() && !p.IsDone()) {
                const std::size_t taken = p.Feed(reinterpret_cast<const std::uint8_t*>(pending.data()), pending.size());
                if (taken > pending.size()) __builtin_trap();
                pending.erase(0, taken);
                if (p.IsHeadDone()) {
                    out.Status = p.StatusLine();
                    out.Headers = p.HeaderLines();
                    out.ContentLength = p.ContentLength();
                    p.StartBody(p.Framing());
                } else if (taken == 0) {
                    break;
                }
            }
        }
        if (!p.IsDone()) {
            p.EndOfInput();
            if (p.IsHeadDone()) {
                out.Status = p.StatusLine();
                out.Headers = p.HeaderLines();
            }
        }
        out.Trailers = p.TrailerLines();
    } catch (const Exception& e) {
        // The product's own failures are expected answers to garbage.
        out.Failure = e.Message();
    }
    // The body is made of input bytes: it can never be longer than the input.
    if (out.Body.size() > size) __builtin_trap();
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Outcome whole = Read(data, size, size ? size : 1);
    if (!(Read(data, size, 1) == whole)) __builtin_trap();
    if (!(Read(data, size, 7) == whole)) __builtin_trap();
    return 0;
}
