#pragma once
// MySQL statement and internal connection layer: EMyError, the internal connection object
// TMySQLConnection (login, server version, error conversion) and the statement TMySQLCommand
// over the call layer (MySqlApiDirect.h). The record source lives in its own section.
#include "db/DBAccess.h"
#include "db/MyFields.h"
#include "db/MySqlApiDirect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// A database error of the MySQL layer: the server's or the client's code and message.
class EMyError : public EDAError {
public:
    EMyError(int errorCode, std::string message, const void* component = nullptr)
        : EDAError(errorCode, std::move(message), component) {}
    // Lost or unreachable server: 1053 shutdown in progress, 2003, 2006, 2013.
    bool IsFatalError() const override;
    bool IsKeyViolation() const override { return FErrorCode == 1062; }
    const char* ClassName() const noexcept override { return "EMyError"; }

    std::int32_t FLineNumber = 0;  // for 1064: the last number in the message
};

// The last run of digits of a text, scanning from the end; 0 when there is none.
int LastNumberIn(const std::string& text);

enum TMyProtocol { mpDefault, mpTCP, mpSocket, mpPipe, mpMemory, mpSSL, mpHttp };

// ---- connection (TMySQLConnection) ----

class TMySQLConnection : public TCRConnection {
public:
    TMySQLConnection();
    ~TMySQLConnection() override;

    // Logs in with the settings below and the user name, password and server; the server text
    // is the host up to its first comma ("" = localhost). Raises EMyError.
    void Connect(const std::string& connectString = {}) override;
    // Quits, closes the socket and frees the session; the object stays usable.
    void Disconnect() override;

    // Selects the database on the server when connected and the name is not empty.
    void SetDatabase(const std::string& value);
    const std::string& Database() const { return FDatabase; }
    // Runs a statement that returns no result set for the connection itself (SET NAMES ...).
    void ExecuteSQL(const std::string& sql, int commandTimeout);

    // The call layer's last error on the current session as EMyError (FComponent = component),
    // through the error processing of the component: raised, or EAbort when it was turned off.
    [[noreturn]] void RaiseError(const void* component);
    // RaiseError when the call layer reports an error for the current session.
    void Check(const void* component);
    // Encodes program text (UTF-8) for the server and decodes the server's texts.
    std::string EncodeText(const std::string& text) const;
    std::string DecodeText(const std::string& bytes) const;

    TMySqlSession* GetMySQL() const { return FMySQL; }
    TMySQLAPIDirect& GetAPI() const { return *FMySQLAPI; }
    TMySqlServerVersion ServerVersion() const { return {FServerPrimaryVer, FServerMinorVer, FServerReleaseVer}; }
    const std::string& ServerVer() const { return FServerVer; }
    bool NeedBackslashes() const { return FNeedBackslashes; }

    TMySQLAPIDirect* FMySQLAPI;
    TMySqlSession* FMySQL = nullptr;
    std::string FDatabase;
    std::int32_t FPort = MYSQL_DEFAULT_PORT;
    bool FCompress = false;
    bool FUseUnicode = false;
    std::string FCharset;
    std::int32_t FConnectionTimeout = 15;
    TMyProtocol FProtocol = mpDefault;
    bool FOptimizedBigInt = false;
    bool FNullForZeroDate = false;  // the zero-date option
    bool FEmbedded = false;
    bool FDirect = true;
    bool FCheckPrecision = false;
    bool FCheckBackslashes = false;
    bool FNeedBackslashes = true;
    std::string FServerVer;
    std::int32_t FServerPrimaryVer = 0, FServerMinorVer = 0, FServerReleaseVer = 0;
    // What the connection's errors are attributed to (the component).
    const void* FOwner = nullptr;

private:
    void ParseServerVersion();
};

// Splits a version text: major = digits before the first ".", minor = digits after it up to the
// first non-digit, release = digits after the character that ends the minor. Missing numbers
// are 0.
void ParseMySqlVersion(const std::string& text, int& major, int& minor, int& release);

// ---- end connection (TMySQLConnection) ----

// ---- statement (TMySQLCommand) ----

enum TCursorState {
    csInactive, csOpen, csParsed, csPrepared, csBound, csExecuteFetchAll, csExecuting, csExecuted, csFetching,
    csFetchingAll, csFetched
};

// One SQL text executed over a TMySQLConnection.
//
//   TMySQLCommand cmd(connection);           // statement of a script: results are dropped
//   cmd.SetSQL("UPDATE t SET a = 1");
//   cmd.Execute();                           // EMyError on failure
//   cmd.RowsAffected();
//
//   cmd.FRequestResultset = true;            // a dataset's: the first result set is kept
//   cmd.Execute();
//   while (cmd.FetchRow()) use(cmd.ResultSet()->AsString(0));
class TMySQLCommand {
public:
    explicit TMySQLCommand(TMySQLConnection* connection = nullptr);
    ~TMySQLCommand();  // frees a kept result set (its rows are drained)
    TMySQLCommand(const TMySQLCommand&) = delete;
    TMySQLCommand& operator=(const TMySQLCommand&) = delete;

    TMySQLConnection* GetConnection() const { return FConnection; }
    void SetConnection(TMySQLConnection* connection);
    const std::string& SQL() const { return FSQL; }
    void SetSQL(std::string sql) { FSQL = std::move(sql); }  // program text (UTF-8)
    int CommandTimeout() const { return FCommandTimeout; }
    void SetCommandTimeout(int seconds) { FCommandTimeout = seconds; }

    // Sends the text and reads the outcome. Without FRequestResultset every result is read and
    // dropped and the error of any later statement is raised; with it the first result set is
    // kept for FetchRow. Does nothing unless the cursor is inactive or prepared.
    void Execute();
    int RowsAffected() const { return FRowsAffected < 0 ? 0 : FRowsAffected; }
    TCursorState CursorState() const { return FCursorState; }
    bool HasResultSet() const { return FSQLResult != nullptr; }
    // The kept result set: its column descriptions and the current row's values.
    TMySqlResultSet* ResultSet() const { return FSQLResult; }
    // Reads the next row of the kept result set. At the end (false) the result set is freed,
    // any further results of the text are read and dropped, and the cursor is inactive.
    // Raises EMyError.
    bool FetchRow();
    // Drops the kept result set and any further results (errors of these are swallowed).
    void CloseResult();

    bool FRequestResultset = false;  // the statement belongs to a dataset, which keeps its first result set
    bool FStoredProc = false;        // one extra packet follows the result (stored-procedure call)
    const void* FComponent = nullptr;  // errors are attributed to this (dataset, script or connection)
    std::int32_t FRowsAffected = -1;
    std::int32_t FRowsAffectedPrev = -1;
    // Sees every text before it is sent.
    std::function<void(const std::string& sql)> OnMonitor;
    // Told after every Execute whether it succeeded.
    std::function<void(bool success)> AfterExecute;

private:
    void DrainResults(bool raiseErrors);
    void FreeResult();
    TMySqlSession* Session() const;

    TMySQLConnection* FConnection;
    std::string FSQL;
    std::int32_t FCommandTimeout = 0;
    TCursorState FCursorState = csInactive;
    TMySqlResultSet* FSQLResult = nullptr;
};

// ---- end statement (TMySQLCommand) ----

// ---- record source (TMySQLRecordset) ----
// TMySQLRecordset itself (type mapping, sizes, value conversion, FFetchRows per fetch) is in
// MyFields.h; it reads the result set a statement keeps through this row source.

// The kept result set of a dataset's statement as rows for the record source. Owns the
// statement: destroying the source drains and frees whatever is left of its results, so the
// connection is ready for the next command even after a failure halfway.
class TMySqlCommandRows : public TMySqlRowSource {
public:
    // `command` has executed with FRequestResultset and keeps a result set.
    explicit TMySqlCommandRows(std::unique_ptr<TMySQLCommand> command);
    ~TMySqlCommandRows() override;

    const std::vector<TMYSQL_FIELD>& Columns() const override { return FColumns; }
    bool FetchRow(std::vector<TMySqlValue>& values) override;

private:
    std::unique_ptr<TMySQLCommand> FCommand;
    std::vector<TMYSQL_FIELD> FColumns;
};

// Runs `sql` on `connection` for a dataset: the rows of its first result set, or nullptr when
// the text returned none. Errors are attributed to `component`. Raises EMyError.
std::unique_ptr<TMySqlRowSource> OpenMySqlRows(TMySQLConnection& connection, const std::string& sql,
                                               const void* component);
// ---- end record source ----
