// Replays the saved inputs of the server-bytes fuzzer (fuzz/corpus/mysql_server) through the
// same conversation as the fuzz target: login, a two-statement query, every result read. Each
// input must end in a normal return or one of our own exceptions, for every arrival pattern.
#include "ProtoFakeServer.h"
#include "db/MySqlApiDirect.h"

#include <gtest/gtest.h>

#include "support/FuzzCorpus.h"

namespace {

// Rows of every result, "|"-joined per row, results separated by "/"; or "error N".
std::string Converse(const std::string& bytes, std::size_t chunk) {
    TMySQLAPIDirect& api = MySQLAPIDirect();
    TMySqlSession* s = api.mysql_init();
    s->protocolType = MYSQL_PROTOCOL_SOCKET;  // the transport given here is used as it is
    s->net.SetVio(std::make_unique<TMemoryVio>(bytes, chunk));
    std::string out;
    std::uint32_t flags = 0x10002 | ((!bytes.empty() && (bytes[0] & 1)) ? 0x20 : 0);
    if (api.mysql_real_connect(s, "fuzz", "root", "pw", "db", 3306, "", flags)) {
        const std::string sql = "SELECT a, b FROM t; SELECT 1";
        int rc = api.mysql_real_query(s, sql.data(), sql.size());
        while (rc == 0) {
            if (TMySqlResultSet* rs = api.mysql_use_result(s)) {
                while (api.mysql_fetch_row(rs)) {
                    for (int i = 0; i < rs->FieldCount(); ++i) out += (i ? "|" : "") + (rs->IsNull(i) ? "NULL" : rs->AsString(i));
                    out += ";";
                }
                api.mysql_free_result(rs);
                out += "/";
            }
            rc = api.mysql_next_result(s);
        }
    }
    if (s->Ferrno) out += "error " + std::to_string(s->Ferrno);
    api.mysql_close(s);
    return out;
}

}  // namespace

TEST(ProtoFuzzCorpus, EveryInputEndsInAResultOrOurOwnError) {
    const std::vector<TCorpusInput> inputs = FuzzCorpus("mysql_server");
    for (const TCorpusInput& input : inputs) {
        SCOPED_TRACE(input.Name);
        std::string whole;
        EXPECT_NO_THROW(whole = Converse(input.Bytes, 1u << 30));
        for (std::size_t chunk : {1, 3, 17}) EXPECT_EQ(Converse(input.Bytes, chunk), whole);
        // Every prefix is a server that stopped early: a lost connection, never a crash.
        for (std::size_t cut = 0; cut < input.Bytes.size(); cut += 7) EXPECT_NO_THROW(Converse(input.Bytes.substr(0, cut), 5));
    }
    EXPECT_FALSE(inputs.empty());
}

TEST(ProtoFuzzCorpus, KnownConversationsReadAsExpected) {
    auto read = [](const char* name) { return Converse(FuzzCorpusInput("mysql_server", name), 1u << 30); };
    EXPECT_EQ(read("login-and-two-results"), "1|x;2|NULL;/1;/");
    EXPECT_EQ(read("compressed-result"), "1|x;2|NULL;/1;/");
    EXPECT_EQ(read("login-refused"), "error 1045");
    EXPECT_EQ(read("local-file-request"), "error 2000");
    EXPECT_EQ(read("old-password-answer"), "");
}
