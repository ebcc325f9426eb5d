// Replays the saved inputs of the response fuzzer (fuzz/corpus/http_response) as server answers:
// each must end in a normal return or one of the product's own exceptions.
#include <gtest/gtest.h>

#include "HttpTestSupport.h"
#include "base/Stream.h"
#include "support/FuzzCorpus.h"
#include "support/ScriptedServer.h"

TEST(HttpResponseCorpus, EveryInputEndsInAResultOrOurOwnException)
{
    const std::vector<TCorpusInput> inputs = FuzzCorpus("http_response");
    for (const TCorpusInput& input : inputs) {
        SCOPED_TRACE(input.Name);
        const std::string& response = input.Bytes;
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
    }
    EXPECT_FALSE(inputs.empty());
}
