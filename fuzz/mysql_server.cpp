// libFuzzer target: arbitrary bytes as a MySQL server's side of a conversation (greeting, login
// answer, result header, column descriptions, rows, further results) against a login and a
// query. The bytes are served by an in-memory transport handed to the session as a
// caller-supplied one, so no socket is involved. Only our own exceptions may escape; a crash,
// a sanitizer report or a read past a packet is a finding.
#include "base/Exception.h"
#include "db/MySqlApiDirect.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

class TInputVio : public TCRVio {
public:
    TInputVio(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) { FIdlePauseMs = 0; }
    int GetTimeout() const override { return 0; }
    void SetTimeout(int) override {}
    void Close() override {}
    int ReadNoWait(std::uint8_t* buffer, int offset, int count) override {
        // Deliver in small, input-dependent pieces so that the read-ahead paths are used too.
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), FSize - FPos);
        n = std::min<std::size_t>(n, 1 + (FPos * 7919) % 3000);
        std::memcpy(buffer + offset, FData + FPos, n);
        FPos += n;
        return static_cast<int>(n);
    }
    int WriteNoWait(const std::uint8_t*, int, int count) override { return count; }
    bool WaitForData(int) override { return FPos < FSize; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
    std::size_t FPos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMySQLAPIDirect& api = MySQLAPIDirect();
    TMySqlSession* s = api.mysql_init();
    s->protocolType = MYSQL_PROTOCOL_SOCKET;  // no transport of its own: the one given is used
    s->net.SetVio(std::make_unique<TInputVio>(data, size));
    try {
        // The first input byte chooses compression, so the compressed framing is explored too.
        std::uint32_t flags = 0x10002 | ((size > 0 && (data[0] & 1)) ? 0x20 : 0);
        if (api.mysql_real_connect(s, "fuzz", "root", "pw", "db", 3306, "", flags)) {
            const char sql[] = "SELECT a, b FROM t; SELECT 1";
            int rc = api.mysql_real_query(s, sql, sizeof sql - 1);
            for (int results = 0; rc == 0 && results < 16; ++results) {
                if (TMySqlResultSet* rs = api.mysql_use_result(s)) {
                    if (size > 0 && (data[0] & 2)) {
                        // A script statement's way: the rows dropped unread, an error among them kept.
                        api.DiscardResult(rs);
                    } else {
                        for (int rows = 0; rows < 100000 && api.mysql_fetch_row(rs); ++rows)
                            for (int i = 0; i < rs->FieldCount(); ++i) (void)rs->AsString(i);
                        api.mysql_free_result(rs);
                    }
                }
                rc = api.mysql_next_result(s);
            }
            api.mysql_select_db(s, "other");
        }
    } catch (const Exception&) {
        // Our own exceptions may escape the call layer only where it lets them; any is fine here.
    }
    api.mysql_close(s);
    return 0;
}
