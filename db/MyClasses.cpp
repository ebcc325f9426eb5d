/*
 * Builds the MySQL client layer beneath the components. TMySQLConnection opens a session through
 * the API table, sets the protocol, character set and backslash mode, and turns every client error
 * into an EMyError after passing it through the owner's error hook. TMySQLCommand sends a text and
 * can keep the first result set that has columns. It reads that result row by row and drains any
 * remaining results of a multi-statement text, so the session is free for the next command.
 * TMySqlCommandRows wraps a command that holds a result, exposing its columns as fields and its
 * rows as values. OpenMySqlRows is the entry point that joins the two.
 */
#include "db/MyClasses.h"

#include "base/CodePage.h"
#include "base/Text.h"

#include <chrono>

// Only these four codes count as fatal; every other code does not.
bool EMyError::IsFatalError() const {
    return FErrorCode == 1053 || FErrorCode == 2003 || FErrorCode == 2006 || FErrorCode == 2013;
}

int LastNumberIn(const std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && !std::isdigit(static_cast<unsigned char>(text[end - 1]))) --end;
    std::size_t begin = end;
    while (begin > 0 && std::isdigit(static_cast<unsigned char>(text[begin - 1]))) --begin;
    if (begin == end) return 0;
    std::string digits = text.substr(begin, std::min<std::size_t>(end - begin, 9));
    return std::stoi(digits);
}

// Example: "5.7.31-log" gives major 5, minor 7 and release 31; "10.4" gives 10, 4 and 0. Each
// number keeps at most 9 digits.
void ParseMySqlVersion(const std::string& text, int& major, int& minor, int& release) {
    major = minor = release = 0;
    std::size_t i = 0;
    auto number = [&](int& out) {
        int v = 0;
        std::size_t digits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            if (digits++ < 9) v = v * 10 + (text[i] - '0');
            ++i;
        }
        out = v;
    };
    std::size_t dot = text.find('.');
    // Major: the digits before the first ".".
    {
        // Non-digits before the first dot are skipped rather than ending the number, so "v8.0"
        // gives major 8.
        std::size_t j = 0;
        int v = 0, digits = 0;
        for (; j < (dot == std::string::npos ? text.size() : dot); ++j)
            if (std::isdigit(static_cast<unsigned char>(text[j])) && digits++ < 9) v = v * 10 + (text[j] - '0');
        major = v;
    }
    if (dot == std::string::npos) return;
    i = dot + 1;
    number(minor);
    if (i >= text.size()) return;
    // The separator character is skipped whatever it is. In "5.7-x", the '-' is skipped and 'x'
    // then gives release 0.
    ++i;  // the character that ends the minor version
    number(release);
}

// ---- connection (TMySQLConnection) ----

TMySQLConnection::TMySQLConnection() : FMySQLAPI(&MySQLAPIDirect()) {}

TMySQLConnection::~TMySQLConnection() {
    try {
        Disconnect();
    } catch (...) {
    }
}

std::string TMySQLConnection::EncodeText(const std::string& text) const {
    // Without Unicode, program text (UTF-8) goes to the server in the ANSI code page.
    return FUseUnicode ? text : Utf8ToWin1252(text);
}

std::string TMySQLConnection::DecodeText(const std::string& bytes) const {
    // In Unicode mode, bytes that are not valid UTF-8 are still converted from the ANSI code page,
    // so the result is always UTF-8.
    if (FUseUnicode) return IsValidUtf8(bytes) ? bytes : Win1252ToUtf8(bytes);
    return Win1252ToUtf8(bytes);
}

void TMySQLConnection::Connect(const std::string& /*connectString*/) {
    // An already open connection is left untouched. Any failure below runs Disconnect, so the
    // object is never left half open.
    if (FConnected) return;
    FServerVer.clear();
    FServerPrimaryVer = FServerMinorVer = FServerReleaseVer = 0;
    try {
        // A session left from an earlier attempt is closed before a new one is initialised.
        if (FMySQL) {
            FMySQLAPI->mysql_close(FMySQL);
            FMySQL = nullptr;
        }
        FMySQL = FMySQLAPI->mysql_init();
        FMySQLAPI->mysql_options(FMySQL, MYSQL_OPT_CONNECT_TIMEOUT, FConnectionTimeout);
        // Each protocol selects its transport. Only TCP has one here: the session refuses the
        // others with 2046 rather than quietly talking plain TCP (a TLS request must never end
        // up unencrypted).
        switch (FProtocol) {
        case mpDefault: break;
        case mpTCP: FMySQLAPI->mysql_options(FMySQL, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_TCP); break;
        case mpSocket: FMySQLAPI->mysql_options(FMySQL, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_SOCKET); break;
        case mpPipe: FMySQLAPI->mysql_options(FMySQL, MYSQL_OPT_NAMED_PIPE, 0); break;
        case mpMemory: FMySQLAPI->mysql_options(FMySQL, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_MEMORY); break;
        case mpSSL: FMySQLAPI->mysql_options(FMySQL, MYSQL_OPT_PROTOCOL, MYSQL_PROTOCOL_SSL); break;
        case mpHttp:
            // The tunnel would be the session's HTTP transport; there is none.
            FMySQL->Ferrno = 2046;
            FMySQL->Ferror = ClientErrorText(2046);
            RaiseError(FOwner);
        }

        // Only the text before the first comma of the server is used as the host, so "db1,db2"
        // connects to db1. An empty host becomes "localhost".
        std::string host = FServer.substr(0, FServer.find(','));
        if (host.empty()) host = "localhost";
        std::uint32_t flags = CLIENT_FOUND_ROWS | CLIENT_MULTI_STATEMENTS;
        if (FCompress) flags |= CLIENT_COMPRESS;
        // The login values always travel in the ANSI code page.
        if (!FMySQLAPI->mysql_real_connect(FMySQL, Utf8ToWin1252(host), Utf8ToWin1252(FUsername),
                                           Utf8ToWin1252(FPassword), Utf8ToWin1252(FDatabase), FPort, "", flags))
            RaiseError(FOwner);

        FConnected = true;
        FIsValid = true;
        FConnectionTime = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
        FServerVer = FMySQLAPI->mysql_get_server_info(FMySQL);
        ParseServerVersion();

        // Servers older than 4.1 (major below 4, or 4.0) force Unicode off, since no SET NAMES is
        // sent to them. Newer servers get utf8 when Unicode is on; otherwise they get the
        // configured charset, and an empty charset sends nothing.
        if (FServerPrimaryVer < 4 || (FServerPrimaryVer == 4 && FServerMinorVer == 0)) {
            FUseUnicode = false;
        } else if (FUseUnicode) {
            ExecuteSQL("SET NAMES utf8", FConnectionTimeout);
        } else if (!FCharset.empty()) {
            ExecuteSQL("SET NAMES " + FCharset, FConnectionTimeout);
        }

        // Backslash escaping is assumed unless the check is enabled and the session's sql_mode
        // contains NO_BACKSLASH_ESCAPES. The mode is upper-cased first, so a lower-case reply also
        // matches.
        FNeedBackslashes = true;
        if (FCheckBackslashes) {
            TMySQLCommand cmd(this);
            cmd.FComponent = FOwner;
            cmd.FRequestResultset = true;
            cmd.SetCommandTimeout(FConnectionTimeout);
            cmd.SetSQL("SELECT @@session.sql_mode");
            cmd.Execute();
            std::string mode;
            if (cmd.FetchRow()) mode = cmd.ResultSet()->AsString(0);
            cmd.CloseResult();
            mode = AsciiUpperCase(mode);
            FNeedBackslashes = mode.find("NO_BACKSLASH_ESCAPES") == std::string::npos;
        }
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TMySQLConnection::ParseServerVersion() {
    ParseMySqlVersion(FServerVer, FServerPrimaryVer, FServerMinorVer, FServerReleaseVer);
}

void TMySQLConnection::Disconnect() {
    if (FMySQL) {
        // FMySQL is cleared before mysql_close, so the object never keeps a pointer to a session
        // that is being closed.
        TMySqlSession* session = FMySQL;
        FMySQL = nullptr;
        FMySQLAPI->mysql_close(session);
    }
    FConnected = false;
}

void TMySQLConnection::SetDatabase(const std::string& value) {
    FDatabase = value;
    // An empty name is only stored; it selects nothing on the server.
    if (FConnected && FMySQL && !value.empty()) {
        if (FMySQLAPI->mysql_select_db(FMySQL, EncodeText(value)) != 0) RaiseError(FOwner);
    }
}

void TMySQLConnection::ExecuteSQL(const std::string& sql, int commandTimeout) {
    TMySQLCommand cmd(this);
    cmd.FComponent = FOwner;
    cmd.SetCommandTimeout(commandTimeout);
    cmd.SetSQL(sql);
    cmd.Execute();
}

// This function always throws. Without a session, the code is 2006; a session reporting code 0 is
// given 2000 and its client text. For code 1064, the last number in the message becomes the
// error's line number. The hook can set `fail` to false, which turns the error into EAbort.
void TMySQLConnection::RaiseError(const void* component) {
    std::uint32_t code = FMySQL ? FMySQLAPI->mysql_errno(FMySQL) : 2006;
    std::string message = FMySQL ? DecodeText(FMySQLAPI->mysql_error(FMySQL)) : ClientErrorText(2006);
    if (code == 0) {
        code = 2000;
        message = ClientErrorText(2000);
    }
    EMyError error(static_cast<int>(code), message, component);
    if (code == 1064) error.FLineNumber = LastNumberIn(message);
    bool fail = true;
    if (FOnError) FOnError(error, fail);
    if (!fail) throw EAbort("Operation aborted");
    throw error;
}

void TMySQLConnection::Check(const void* component) {
    if (!FMySQL || FMySQLAPI->mysql_errno(FMySQL) != 0) RaiseError(component);
}

// ---- end connection (TMySQLConnection) ----

// ---- statement (TMySQLCommand) ----

TMySQLCommand::TMySQLCommand(TMySQLConnection* connection) : FConnection(connection) {}

TMySQLCommand::~TMySQLCommand() {
    try {
        CloseResult();
    } catch (...) {
    }
}

void TMySQLCommand::SetConnection(TMySQLConnection* connection) {
    if (connection == FConnection) return;
    CloseResult();
    FConnection = connection;
}

// Null when there is no connection or the connection has no open session.
TMySqlSession* TMySQLCommand::Session() const {
    return FConnection ? FConnection->GetMySQL() : nullptr;
}

void TMySQLCommand::FreeResult() {
    if (!FSQLResult) return;
    TMySqlResultSet* result = FSQLResult;
    FSQLResult = nullptr;
    MySQLAPIDirect().mysql_free_result(result);
}

// Reads and drops every further result of the text. With raiseErrors, the first error is raised.
void TMySQLCommand::DrainResults(bool raiseErrors) {
    // An rc of -1 ends the loop after the last result, and any other nonzero rc is an error.
    // Result sets found along the way are read to their end and dropped.
    TMySqlSession* s = Session();
    if (!s) return;
    TMySQLAPIDirect& api = FConnection->GetAPI();
    for (;;) {
        int rc = api.mysql_next_result(s);
        if (rc == -1) return;
        if (rc != 0) {
            if (raiseErrors) FConnection->RaiseError(FComponent);
            return;
        }
        if (api.mysql_field_count(s) != 0) {
            TMySqlResultSet* result = api.mysql_use_result(s);
            if (!result) {
                if (raiseErrors) FConnection->RaiseError(FComponent);
                return;
            }
            if (api.DiscardResult(result) != 0) {
                if (raiseErrors) FConnection->RaiseError(FComponent);
                return;
            }
        }
    }
}

void TMySQLCommand::Execute() {
    // A command that still holds a result (csExecuted) is not run again. The call simply returns
    // without doing anything.
    if (FCursorState != csInactive && FCursorState != csPrepared) return;
    if (!FConnection) throw EDatabaseError("Connection is not defined");
    // The earlier state is restored on failure, and AfterExecute(false) is called before the
    // exception is rethrown.
    const TCursorState before = FCursorState;
    FCursorState = csExecuting;
    try {
        TMySqlSession* s = Session();
        if (!s) FConnection->RaiseError(FComponent);
        TMySQLAPIDirect& api = FConnection->GetAPI();
        api.SetTimeout(s, FCommandTimeout);
        // The packet-skip flag on the session follows FStoredProc for this statement.
        s->FSkipPacket = FStoredProc;
        if (OnMonitor) OnMonitor(FSQL);
        // OnMonitor sees the UTF-8 text; the server receives the encoded one.
        const std::string text = FConnection->EncodeText(FSQL);
        if (api.mysql_real_query(s, text.data(), text.size()) != 0) FConnection->RaiseError(FComponent);

        FRowsAffectedPrev = FRowsAffected;
        FRowsAffected = static_cast<std::int32_t>(api.mysql_affected_rows(s));
        FCursorState = api.mysql_field_count(s) != 0 ? csExecuted : csInactive;

        if (!FRequestResultset) {
            if (api.mysql_field_count(s) != 0) {
                TMySqlResultSet* result = api.mysql_use_result(s);
                if (!result) FConnection->RaiseError(FComponent);
                // The rows are not wanted, but an error among them fails the statement.
                if (api.DiscardResult(result) != 0) FConnection->RaiseError(FComponent);
            }
            DrainResults(true);
        } else {
            if (api.mysql_field_count(s) != 0) {
                FSQLResult = api.mysql_use_result(s);
                if (!FSQLResult) FConnection->RaiseError(FComponent);
            }
            // With a result requested, leading results that have no columns (for example a SET
            // before a SELECT) are passed over. FRowsAffected then holds the count from the last
            // of them.
            while (!FSQLResult && api.mysql_more_results(s)) {
                int rc = api.mysql_next_result(s);
                if (rc == -1) break;
                if (rc != 0) {
                    FCursorState = csInactive;
                    FConnection->RaiseError(FComponent);
                }
                FRowsAffected = static_cast<std::int32_t>(api.mysql_affected_rows(s));
                if (api.mysql_field_count(s) != 0) {
                    FSQLResult = api.mysql_use_result(s);
                    if (!FSQLResult) FConnection->RaiseError(FComponent);
                }
            }
        }
        // The state ends as csExecuted only when a result set is held.
        if (!FSQLResult) FCursorState = csInactive;
        else FCursorState = csExecuted;
    } catch (...) {
        FCursorState = before;
        if (AfterExecute) AfterExecute(false);
        throw;
    }
    if (AfterExecute) AfterExecute(true);
}

bool TMySQLCommand::FetchRow() {
    if (!FSQLResult) return false;
    TMySQLAPIDirect& api = MySQLAPIDirect();
    // A row is available, so the cursor stays on it.
    if (api.mysql_fetch_row(FSQLResult)) return true;
    TMySqlSession* s = FSQLResult->Session();
    if (!s) {
        // The session under the result set was replaced (a reconnect after a fatal error).
        delete FSQLResult;
        FSQLResult = nullptr;
        FCursorState = csInactive;
        throw EMyError(2006, ClientErrorText(2006), FComponent);
    }
    if (api.mysql_errno(s) != 0) {
        // The error is read before the result set goes: the error processing may replace the
        // session (reconnect), which detaches the result set.
        delete FSQLResult;
        FSQLResult = nullptr;
        FCursorState = csInactive;
        FConnection->RaiseError(FComponent);
    }
    // At the normal end, the result is freed and the state goes back to inactive. Further results
    // are drained with errors raised, so a failure in a later statement surfaces here.
    FreeResult();
    FCursorState = csInactive;
    DrainResults(true);
    return false;
}

void TMySQLCommand::CloseResult() {
    // Further results are drained only when a result was open, and their errors are ignored. The
    // state always ends inactive, even after a command that had no result.
    const bool hadResult = FSQLResult != nullptr;
    FreeResult();
    if (hadResult) DrainResults(false);
    FCursorState = csInactive;
}

// ---- end statement (TMySQLCommand) ----

// ---- record source (TMySQLRecordset) ----

TMySqlCommandRows::TMySqlCommandRows(std::unique_ptr<TMySQLCommand> command) : FCommand(std::move(command)) {
    TMySQLConnection* conn = FCommand->GetConnection();
    TMySqlResultSet* rs = FCommand->ResultSet();
    // Without a session, the newer (4.1) protocol is assumed.
    const bool protocol41 = conn && conn->GetMySQL() ? conn->GetMySQL()->protocol41() : true;
    const bool unicode = conn && conn->FUseUnicode;
    // A command without a result set gives a source with no columns, which OpenCursor rejects.
    if (!rs) return;
    FColumns.reserve(rs->Fields().size());
    for (const TMySqlFieldInfo& f : rs->Fields()) {
        // Names come in the connection's character set; the program's text is UTF-8.
        auto text = [&](const std::string& s) { return conn ? conn->DecodeText(s) : s; };
        FColumns.push_back(MakeMySqlField(text(f.Name), text(f.OrgName), text(f.Table), text(f.OrgTable), f.Flags,
                                          f._Type, f.Length, f.CharsetNr, f.Scale, unicode, protocol41));
    }
}

TMySqlCommandRows::~TMySqlCommandRows() {
    try {
        if (FCommand) FCommand->CloseResult();
    } catch (...) {
        // A lost connection while draining shows at the next command.
    }
}

bool TMySqlCommandRows::FetchRow(std::vector<TMySqlValue>& values) {
    // At the end of the rows, the command has already freed its result and drained the rest.
    if (!FCommand->FetchRow()) return false;
    const TMySqlResultSet* rs = FCommand->ResultSet();
    const int n = rs->FieldCount();
    values.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        // A null data pointer is an SQL NULL and becomes an empty TMySqlValue; every other value
        // keeps its length, so embedded zero bytes survive.
        const char* data = rs->GetData(i);
        values[static_cast<std::size_t>(i)] = data ? TMySqlValue{data, rs->GetLength(i)} : TMySqlValue{};
    }
    return true;
}

std::unique_ptr<TMySqlRowSource> OpenMySqlRows(TMySQLConnection& connection, const std::string& sql,
                                               const void* component) {
    auto cmd = std::make_unique<TMySQLCommand>(&connection);
    cmd->FRequestResultset = true;
    cmd->FComponent = component;
    cmd->SetSQL(sql);
    cmd->Execute();
    // A text without a result set gives nullptr, and the command (with its drained results) is
    // destroyed here. Otherwise, ownership of the command moves to the returned rows.
    if (!cmd->HasResultSet()) return nullptr;
    return std::make_unique<TMySqlCommandRows>(std::move(cmd));
}
// ---- end record source ----
