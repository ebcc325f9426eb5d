/*
 * Carries out the call layer over TMySqlSession; most operations run inside Guarded, so a thrown
 * failure becomes Ferrno/Ferror plus a return value. The order the session needs: mysql_real_query
 * sends the text and reads the header; mysql_use_result wraps a pending result only while status
 * is msGetResult; mysql_fetch_row streams rows; mysql_free_result or DiscardResult drops the rest;
 * and mysql_next_result moves on only once status is msReady. One query buffer, guarded by a
 * mutex, is shared by every session.
 */
#include "db/MySqlApiDirect.h"

#include <cstring>

namespace {

void Clear(TMySqlSession* s) {
    s->Ferrno = 0;
    s->Ferror.clear();
}

void Store(TMySqlSession* s, const EMySqlException& e) {
    s->Ferrno = static_cast<std::uint32_t>(e.ErrorCode());
    s->Ferror = e.Message();
}

// Other failures still leave a non-zero code: an unreadable length prefix is a malformed
// packet (2027), anything else (an operating-system error, memory) an unknown error (2000)
// with its text as detail.
void StoreOther(TMySqlSession* s, const std::exception& e) {
    const bool argument = dynamic_cast<const EArgumentException*>(&e) != nullptr;
    s->Ferrno = argument ? 2027 : 2000;
    std::string what = e.what();
    // With an empty what() only the client text is stored; otherwise the detail follows it after a
    // CRLF.
    s->Ferror = std::string(ClientErrorText(static_cast<int>(s->Ferrno))) + (what.empty() ? "" : "\r\n" + what);
}

// Runs one session operation the call layer's way: the error fields cleared first, a failure left
// in them instead of raised. Returns 0, or the stored error code.
template <class Operation>
int Guarded(TMySqlSession* s, Operation operation) {
    Clear(s);
    try {
        operation();
        return 0;
    } catch (const EMySqlException& e) {
        Store(s, e);
    } catch (const std::exception& e) {
        StoreOther(s, e);
    }
    // This is reached only after one of the catches has stored the failure in the session.
    return static_cast<int>(s->Ferrno);
}

}  // namespace

TMySQLAPIDirect& MySQLAPIDirect() {
    static TMySQLAPIDirect api;
    return api;
}

TMySqlSession* TMySQLAPIDirect::mysql_init() { return new TMySqlSession(); }

int TMySQLAPIDirect::mysql_options(TMySqlSession* mysql, TMySqlOption option, int value) {
    // Options not handled here, such as MYSQL_OPT_COMPRESS, are accepted and ignored, so the
    // result is always 0. The read and write time-outs share commandTimeout, so the later call
    // wins.
    switch (option) {
    case MYSQL_OPT_CONNECT_TIMEOUT: mysql->_connectTimeout = value; break;
    case MYSQL_OPT_NAMED_PIPE: mysql->protocolType = MYSQL_PROTOCOL_PIPE; break;
    case MYSQL_OPT_PROTOCOL: mysql->protocolType = static_cast<MYSQL_PROTOCOL_TYPE>(value); break;
    case MYSQL_OPT_READ_TIMEOUT:
    case MYSQL_OPT_WRITE_TIMEOUT: mysql->commandTimeout = value; break;
    default: break;
    }
    return 0;
}

TMySqlSession* TMySQLAPIDirect::mysql_real_connect(TMySqlSession* mysql, const std::string& host,
                                                   const std::string& user, const std::string& passwd,
                                                   const std::string& db, int port, const std::string& unix_socket,
                                                   std::uint32_t clientflag) {
    bool connected = false;
    Guarded(mysql, [&] {
        mysql->Connect(host, user, passwd, db, port, unix_socket, clientflag);
        // This is set only after Connect returns, so a throw leaves it false and the caller gets
        // nullptr, with the error kept in the session.
        connected = true;
    });
    return connected ? mysql : nullptr;
}

void TMySQLAPIDirect::mysql_close(TMySqlSession* mysql) {
    if (!mysql) return;
    // Errors from Close are swallowed so that the session is still freed.
    try {
        mysql->Close();
    } catch (...) {
    }
    // Any pending result set is detached and the pointer cleared before the session is deleted.
    if (mysql->FResultSet) {
        mysql->FResultSet->Detach();
        mysql->FResultSet = nullptr;
    }
    delete mysql;
}

int TMySQLAPIDirect::mysql_select_db(TMySqlSession* mysql, const std::string& db) {
    return Guarded(mysql, [&] { mysql->SelectDb(db); });
}

int TMySQLAPIDirect::mysql_real_query(TMySqlSession* mysql, const char* text, std::size_t length) {
    return Guarded(mysql, [&] {
        {
            // The lock covers only the copy into the shared buffer and the send; reading the reply
            // happens outside it. The buffer grows to the longest query seen and never shrinks,
            // and a zero-length query skips the copy.
            std::lock_guard<std::mutex> guard(FQueryLock);
            if (FQueryBuffer.size() < length) FQueryBuffer.resize(length);
            if (length) std::memcpy(FQueryBuffer.data(), text, length);
            mysql->SimpleCommand(scQuery, FQueryBuffer.data(), length, true);
        }
        mysql->ReadQueryResult();
    });
}

TMySqlResultSet* TMySQLAPIDirect::mysql_use_result(TMySqlSession* mysql) {
    Clear(mysql);
    // A reply without columns while the session is ready gives nullptr with errno left at 0, so it
    // is no failure; any status other than msGetResult is stored as error 2014.
    if (mysql->fields.empty() && mysql->status == msReady) return nullptr;
    if (mysql->status != msGetResult) {
        Store(mysql, EMySqlException(2014, "mysql.status = " + std::to_string(int(mysql->status))));
        return nullptr;
    }
    return new TMySqlResultSet(mysql);
}

bool TMySQLAPIDirect::mysql_fetch_row(TMySqlResultSet* result) {
    TMySqlSession* mysql = result->Session();
    // A result set that has no session returns false without touching any error fields.
    if (!mysql) return false;
    Clear(mysql);
    try {
        return result->Fetch();
    } catch (const EMySqlException& e) {
        Store(mysql, e);
    } catch (const std::exception& e) {
        StoreOther(mysql, e);
    }
    // After a failure with no further results, the session is put back to msReady so that later
    // commands are accepted.
    if (!mysql->MoreResults()) mysql->status = msReady;
    return false;
}

void TMySQLAPIDirect::mysql_free_result(TMySqlResultSet* result) {
    if (!result) return;
    if (TMySqlSession* mysql = result->Session()) {
        try {
            mysql->FreeQuery();
        } catch (...) {
            // If draining fails, the session is still marked ready so it stays usable.
            mysql->status = msReady;
        }
    }
    delete result;
}

int TMySQLAPIDirect::DiscardResult(TMySqlResultSet* result) {
    if (!result) return 0;
    int rc = 0;
    if (TMySqlSession* mysql = result->Session()) {
        rc = Guarded(mysql, [&] { mysql->FreeQuery(); });
        if (rc != 0) {
            // Nothing follows an error: the server ends a multi-statement text at its first one.
            mysql->status = msReady;
            mysql->serverStatus &= ~SERVER_MORE_RESULTS_EXISTS;
        }
    }
    delete result;
    return rc;
}

bool TMySQLAPIDirect::mysql_more_results(TMySqlSession* mysql) { return mysql->MoreResults(); }

int TMySQLAPIDirect::mysql_next_result(TMySqlSession* mysql) {
    Clear(mysql);
    if (mysql->status != msReady) {
        Store(mysql, EMySqlException(2014, "mysql.status = " + std::to_string(int(mysql->status))));
        return static_cast<int>(mysql->Ferrno);
    }
    // affectedRows is reset before any result is read. When none is left, -1 means the end and
    // Ferrno stays 0.
    mysql->affectedRows = -1;
    if (!mysql->MoreResults()) return -1;
    return Guarded(mysql, [&] { mysql->ReadQueryResult(); });
}

int TMySQLAPIDirect::mysql_ping(TMySqlSession* mysql) {
    return Guarded(mysql, [&] { mysql->Ping(); });
}

int TMySQLAPIDirect::mysql_kill(TMySqlSession* mysql, std::int32_t id) {
    return Guarded(mysql, [&] { mysql->Kill(id); });
}

void TMySQLAPIDirect::SetTimeout(TMySqlSession* mysql, int seconds) {
    // A value of 0 becomes 31536000 seconds, that is 365 days; for example, 30 stays 30. Both
    // calls write the same commandTimeout.
    int value = seconds == 0 ? 31536000 : seconds;
    mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, value);
    mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, value);
}
