// Replays the saved inputs of the response fuzzer (fuzz/corpus/http_response) as server answers:
// each must end in a normal return or one of the product's own exceptions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "HttpTestSupport.h"
#include "base/Stream.h"
#include "support/ScriptedServer.h"

TEST(HttpResponseCorpus, EveryInputEndsInAResultOrOurOwnException)
{
    const std::filesystem::path folder = std::filesystem::path(TAVISTO_SOURCE_DIR) / "fuzz/corpus/http_response";
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string response = bytes.str();
        ScriptedServer server([&](ScriptedConnection& c) {
            c.ReadRequest();
            c.Send(response);
            c.Close();
            c.WaitForClientClose();
        });
        TIdHTTP http;
        TMemoryStream out;
        try {
            http.Get(server.Url("/tvupdate/UPDATEQZ.txt"), out);
        } catch (const Exception&) {
        }
        ++replayed;
    }
    EXPECT_GT(replayed, 0);
}
