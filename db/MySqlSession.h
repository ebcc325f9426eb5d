#pragma once
// One open conversation with a MySQL server: the login (greeting, client flags, login packet,
// password tokens), the one-packet commands, the query result header (ReadQueryResult, FreeQuery)
// and the orderly quit.
#include "db/MySqlNet.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMySqlResultSet;

// Capability flags.
constexpr std::uint32_t CLIENT_LONG_PASSWORD = 0x1;
constexpr std::uint32_t CLIENT_FOUND_ROWS = 0x2;
constexpr std::uint32_t CLIENT_LONG_FLAG = 0x4;
constexpr std::uint32_t CLIENT_CONNECT_WITH_DB = 0x8;
constexpr std::uint32_t CLIENT_COMPRESS = 0x20;
constexpr std::uint32_t CLIENT_LOCAL_FILES = 0x80;
constexpr std::uint32_t CLIENT_PROTOCOL_41 = 0x200;
constexpr std::uint32_t CLIENT_SSL = 0x800;
constexpr std::uint32_t CLIENT_TRANSACTIONS = 0x2000;
constexpr std::uint32_t CLIENT_SECURE_CONNECTION = 0x8000;
constexpr std::uint32_t CLIENT_MULTI_STATEMENTS = 0x10000;
constexpr std::uint32_t CLIENT_MULTI_RESULTS = 0x20000;
// What every login asks for, whatever the caller adds.
constexpr std::uint32_t CLIENT_BASE_FLAGS = CLIENT_LONG_PASSWORD | CLIENT_LONG_FLAG | CLIENT_LOCAL_FILES |
                                            CLIENT_PROTOCOL_41 | CLIENT_TRANSACTIONS | CLIENT_SECURE_CONNECTION |
                                            CLIENT_MULTI_STATEMENTS | CLIENT_MULTI_RESULTS;
static_assert(CLIENT_BASE_FLAGS == 0x3A285);

// Server status bits.
constexpr int SERVER_STATUS_AUTOCOMMIT = 0x2;
constexpr int SERVER_MORE_RESULTS_EXISTS = 0x8;

constexpr int MYSQL_PROTOCOL_VERSION = 10;
constexpr int MYSQL_DEFAULT_PORT = 3306;

enum TServerCommand : std::uint8_t {
    scSleep, scQuit, scInitDb, scQuery, scFieldList, scCreateDb, scDropDb, scRefresh, scShutdown, scStatistics,
    scProcessInfo, scConnect, scProcessKill, scDebug, scPing, scTime, scDelayedInsert, scChangeUser, scBunLogDump,
    scTableDump, scConnectOut, scRegisterSlave, scPrepare, scExecute, scLongData, scCloseStmt
};
static_assert(scPing == 14 && scCloseStmt == 25);

enum TMySqlStatus { msReady, msGetResult, msUseResult };

enum MYSQL_PROTOCOL_TYPE {
    MYSQL_PROTOCOL_DEFAULT, MYSQL_PROTOCOL_TCP, MYSQL_PROTOCOL_SOCKET, MYSQL_PROTOCOL_PIPE, MYSQL_PROTOCOL_MEMORY,
    MYSQL_PROTOCOL_SSL
};

// Column type codes (the type byte of a column description).
enum : int {
    MYSQL_TYPE_DECIMAL = 0, MYSQL_TYPE_TINY = 1, MYSQL_TYPE_SHORT = 2, MYSQL_TYPE_LONG = 3,
    MYSQL_TYPE_FLOAT = 4, MYSQL_TYPE_DOUBLE = 5, MYSQL_TYPE_NULL = 6, MYSQL_TYPE_TIMESTAMP = 7,
    MYSQL_TYPE_LONGLONG = 8, MYSQL_TYPE_INT24 = 9, MYSQL_TYPE_DATE = 10, MYSQL_TYPE_TIME = 11,
    MYSQL_TYPE_DATETIME = 12, MYSQL_TYPE_YEAR = 13, MYSQL_TYPE_NEWDATE = 14, MYSQL_TYPE_VARCHAR = 15,
    MYSQL_TYPE_BIT = 16, MYSQL_TYPE_NEWDECIMAL = 246, MYSQL_TYPE_ENUM = 247, MYSQL_TYPE_SET = 248,
    MYSQL_TYPE_TINY_BLOB = 249, MYSQL_TYPE_MEDIUM_BLOB = 250, MYSQL_TYPE_LONG_BLOB = 251,
    MYSQL_TYPE_BLOB = 252, MYSQL_TYPE_VAR_STRING = 253, MYSQL_TYPE_STRING = 254, MYSQL_TYPE_GEOMETRY = 255,
};

// Column flag bits (the flags of a column description); the numeric flag is the client's own,
// added when the description is read.
constexpr int MYSQL_UNSIGNED_FLAG = 0x20;
constexpr int MYSQL_BINARY_FLAG = 0x80;
constexpr std::int32_t MYSQL_FIELD_NUM_FLAG = 0x8000;
// The character set number of binary columns.
constexpr int MYSQL_BINARY_CHARSET = 63;

// One column of a result. Texts are the server's bytes.
struct TMySqlFieldInfo {
    std::string Name, OrgName, Table, OrgTable, Database, DefaultValue;
    std::int32_t Length = 0;
    std::int32_t Scale = 0;
    std::int32_t MaxLength = 0;  // always 0
    std::int32_t Flags = 0;
    std::int32_t CharsetNr = 0;
    std::uint8_t _Type = 0;
};

// Password tokens (the password as 8-bit bytes).
// 4.1: SHA1(password) XOR SHA1(scramble + SHA1(SHA1(password))), 20 bytes.
std::array<std::uint8_t, 20> ScramblePassword41(std::string_view password, const std::uint8_t* scramble20);
// 3.23: eight bytes from the 3.23 generator seeded with the hashes of password and message,
// followed by a zero byte; the zero byte alone for an empty password.
std::string ScramblePassword323(std::string_view password, const std::uint8_t* message8);

class TMySqlSession {
public:
    TMySqlSession();
    ~TMySqlSession();
    TMySqlSession(const TMySqlSession&) = delete;
    TMySqlSession& operator=(const TMySqlSession&) = delete;

    // Opens the transport and logs in; empty arguments take the stored values (port 0: stored
    // port, else 3306; host still empty: "localhost"). Raises EMySqlException.
    void Connect(const std::string& host, const std::string& user, const std::string& passwd, const std::string& db,
                 int port, const std::string& unix_socket, std::uint32_t clientflag);
    // Sends the quit command once and closes the transport; later calls do nothing.
    void Close();

    // Starts a command: 2014 while a result is pending; empties info, zeroes affectedRows.
    void WriteCommand(TServerCommand command);
    // Sends a one-packet command with its data and, unless skipReply, reads the reply packet.
    void SimpleCommand(TServerCommand command, const void* data, std::size_t length, bool skipReply);
    void SelectDb(const std::string& db);
    void Ping();
    std::string Statistics();
    void Kill(std::int32_t id);

    // Reads the answer to a query: an OK packet (affectedRows, insertId, info) or the header
    // and column descriptions of a result set (status msGetResult).
    void ReadQueryResult();
    // Drops the rest of a pending result set; status back to msReady.
    void FreeQuery();
    // Reads an OK packet's fields from the payload in `net` (after the 0 byte).
    void ReadOkPacket();
    // Reads the warning count and status of an end marker in `net`.
    void ReadEofPacket();
    bool MoreResults() const { return (serverStatus & SERVER_MORE_RESULTS_EXISTS) != 0; }

    bool protocol41() const { return (serverCapabilities & CLIENT_PROTOCOL_41) && (clientFlag & CLIENT_PROTOCOL_41); }
    bool HasTransport() const { return net.Vio() != nullptr; }

    std::uint32_t Ferrno = 0;
    std::string Ferror;
    bool isClosed = false;
    TMySqlResultSet* FResultSet = nullptr;  // streamed result set, owned by its caller
    TMySqlNet net;
    std::string host, user, password, database;
    std::string serverVersion;
    std::string hostInfo;
    std::string info;
    std::uint32_t clientFlag = 0;
    std::int32_t port = 0;
    std::int32_t _connectTimeout = 0;
    std::int32_t commandTimeout = 0;
    std::int32_t threadId = 0;
    std::int32_t serverCapabilities = 0;
    std::int32_t serverStatus = 0;
    std::int32_t serverLanguage = 0;
    std::int32_t warningCount = 0;
    TMySqlStatus status = msReady;
    std::array<std::uint8_t, 20> scrambleBuff{};
    MYSQL_PROTOCOL_TYPE protocolType = MYSQL_PROTOCOL_DEFAULT;
    std::vector<TMySqlFieldInfo> fields;
    std::int64_t affectedRows = 0, insertId = 0, extraInfo = 0;
    std::int32_t fieldCount = 0;
    bool FSkipPacket = false;

private:
    // Where a login goes and as whom: the arguments, or the stored values where they are empty.
    struct TLoginTarget {
        std::string Host, User, Password, Database;
        int Port = 0;
    };
    TLoginTarget LoginTarget(const std::string& host, const std::string& user, const std::string& passwd,
                             const std::string& db, int port) const;
    void CreateTransport(const TLoginTarget& target);
    void OpenTransport(const TLoginTarget& target);
    void ReadGreeting(bool& hasFullScramble);
    std::uint32_t ClientFlags(std::uint32_t clientflag) const;
    void WriteLoginPacket(const TLoginTarget& target, bool hasFullScramble);
    void ReadLoginAnswer(const std::string& password);
    void AnswerTwoStepChallenge(const std::string& password);
    void ReadFieldDescriptions();
    void RefuseLocalFile(const std::string& fileName);
};
