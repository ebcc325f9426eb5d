#pragma once
// The call layer: one process-wide object whose operations carry the client library's function
// names and work on a TMySqlSession. No operation raises a protocol error: each first clears
// the session's Ferrno/Ferror and, on an EMySqlException, leaves its code and message there and
// returns the failure value.
#include "db/MySqlResultSet.h"
#include "db/MySqlSession.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

enum TMySqlOption {
    MYSQL_OPT_CONNECT_TIMEOUT = 0,
    MYSQL_OPT_COMPRESS = 1,
    MYSQL_OPT_NAMED_PIPE = 2,
    MYSQL_OPT_PROTOCOL = 9,
    MYSQL_OPT_READ_TIMEOUT = 11,
    MYSQL_OPT_WRITE_TIMEOUT = 12,
};

class TMySQLAPIDirect {
public:
    TMySqlSession* mysql_init();
    int mysql_options(TMySqlSession* mysql, TMySqlOption option, int value);
    // The session on success, nullptr on failure (the error stays in the session).
    TMySqlSession* mysql_real_connect(TMySqlSession* mysql, const std::string& host, const std::string& user,
                                      const std::string& passwd, const std::string& db, int port,
                                      const std::string& unix_socket, std::uint32_t clientflag);
    // Quits (errors ignored), detaches a pending result set and frees the session.
    void mysql_close(TMySqlSession* mysql);
    int mysql_select_db(TMySqlSession* mysql, const std::string& db);
    // Sends the bytes as one query and reads the result header; 0 or the error code.
    int mysql_real_query(TMySqlSession* mysql, const char* text, std::size_t length);
    // The pending result set for streaming (free with mysql_free_result); nullptr when the last
    // reply had no columns or on failure.
    TMySqlResultSet* mysql_use_result(TMySqlSession* mysql);
    // Reads the next row into the result set; false at the end or on failure (mysql_errno says).
    bool mysql_fetch_row(TMySqlResultSet* result);
    // Drops the unread rows (protocol errors swallowed) and frees the result set.
    void mysql_free_result(TMySqlResultSet* result);
    // Drops the unread rows and frees the result set like mysql_free_result, but reports what the
    // rows held: 0, or the code of an error met among them (left in the session like any other).
    // A server that stops a statement after its column descriptions (max_statement_time, KILL
    // QUERY) sends the error in place of a row; a statement whose rows are not wanted has
    // still failed.
    int DiscardResult(TMySqlResultSet* result);
    bool mysql_more_results(TMySqlSession* mysql);
    // 0: another result is pending; -1: no more results; else the error code.
    int mysql_next_result(TMySqlSession* mysql);

    std::int64_t mysql_affected_rows(TMySqlSession* mysql) { return mysql->affectedRows; }
    std::int64_t mysql_insert_id(TMySqlSession* mysql) { return mysql->insertId; }
    int mysql_field_count(TMySqlSession* mysql) { return mysql->fieldCount; }
    int mysql_num_fields(TMySqlResultSet* result) { return result->FieldCount(); }
    const std::string& mysql_info(TMySqlSession* mysql) { return mysql->info; }
    int mysql_thread_id(TMySqlSession* mysql) { return mysql->threadId; }
    const std::string& mysql_get_server_info(TMySqlSession* mysql) { return mysql->serverVersion; }
    const std::string& mysql_get_host_info(TMySqlSession* mysql) { return mysql->hostInfo; }
    std::uint32_t mysql_errno(TMySqlSession* mysql) { return mysql->Ferrno; }
    const std::string& mysql_error(TMySqlSession* mysql) { return mysql->Ferror; }
    const char* mysql_get_client_info() { return "4.1.3 Direct"; }
    int mysql_ping(TMySqlSession* mysql);
    int mysql_kill(TMySqlSession* mysql, std::int32_t id);

    // Read and write time-outs of later commands; 0 means 365 days.
    void SetTimeout(TMySqlSession* mysql, int seconds);

private:
    std::mutex FQueryLock;                 // guards FQueryBuffer while a query is copied and sent
    std::vector<char> FQueryBuffer;        // shared by every session; grows, never shrinks
};

// The process-wide call layer.
TMySQLAPIDirect& MySQLAPIDirect();
