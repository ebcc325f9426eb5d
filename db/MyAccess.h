#pragma once
// The MySQL components: the connection TMyConnection and the query TMyQuery. Sections are kept
// by different owners; edit only your own.
#include "db/DBAccess.h"
#include "db/MyClasses.h"

#include <cstdint>
#include <memory>
#include <string>

// ---- connection (TMyConnection) ----

// The MySQL connection component. Settings are kept here and handed to the internal object
// (TMySQLConnection) at every connect; setters also pass changes on to it at once.
//
//   TMyConnection MyLibs;
//   MyLibs.SetName("MyLibs");
//   MyLibs.BeforeConnect = [&](TCustomDAConnection*) {
//       MyLibs.SetServer(server); MyLibs.SetUsername("root");
//       MyLibs.SetPassword(password); MyLibs.SetDatabase("vozivudad");
//   };
//   MyLibs.Open();                         // EMyError on failure, the connection stays closed
class TCustomMyConnection : public TCustomDAConnection {
public:
    TCustomMyConnection();
    ~TCustomMyConnection() override;

    int Port() const { return FPort; }
    void SetPort(int value);  // closes an open connection first
    const std::string& Database() const { return FDatabase; }
    // While open, a non-empty name is selected on the server at once (EMyError on failure).
    void SetDatabase(const std::string& value);
    int ConnectionTimeout() const { return FConnectionTimeout; }
    void SetConnectionTimeout(int seconds);  // used at the next connect
    bool AutoCommit = true;
    bool ConvertEOL = false;
    bool Pooling = false;

    // Options. The setters of the protected ones raise "Cannot perform this operation on an
    // open connection" while the connection is open.
    bool Direct() const { return FDirect; }
    void SetDirect(bool value);
    bool Compress() const { return FCompress; }
    void SetCompress(bool value);
    TMyProtocol Protocol() const { return FProtocol; }
    void SetProtocol(TMyProtocol value);
    bool UseUnicode() const { return FUseUnicode; }
    void SetUseUnicode(bool value);
    const std::string& Charset() const { return FCharset; }
    void SetCharset(const std::string& value);
    bool Embedded() const { return FEmbedded; }
    void SetEmbedded(bool value);
    bool OptimizedBigInt() const { return FOptimizedBigInt; }
    void SetOptimizedBigInt(bool value);
    bool NullForZeroDate() const { return FNullForZeroDate; }  // the zero-date option
    void SetNullForZeroDate(bool value);
    bool CheckBackslashes = false;
    bool EnableBCD = false;
    bool EnableFMTBCD = false;
    bool DisconnectedMode = false;
    bool LocalFailover = false;
    bool KeepDesignConnected = false;

    // The internal object, made on first use (for datasets and statements that run over it).
    TMySQLConnection* GetMySQLConnection();
    TMySqlServerVersion ServerVersion() const;

protected:
    std::unique_ptr<TCRConnection> CreateIConnection() override;
    void AssignConnectOptions(TCRConnection& connection) override;

private:
    TMySQLConnection* Internal() const { return static_cast<TMySQLConnection*>(FIConnection.get()); }
    // The one setter behind every protected option (Direct, Compress, Protocol, UseUnicode,
    // Charset, Embedded, OptimizedBigInt, the zero-date option).
    template <class T>
    void SetProtectedOption(T TCustomMyConnection::*mine, T TMySQLConnection::*internal, const T& value);

    int FPort = MYSQL_DEFAULT_PORT;
    std::string FDatabase;
    int FConnectionTimeout = 15;
    bool FDirect = true;
    bool FCompress = false;
    TMyProtocol FProtocol = mpDefault;
    bool FUseUnicode = false;
    std::string FCharset;
    bool FEmbedded = false;
    bool FOptimizedBigInt = false;
    bool FNullForZeroDate = false;
};

class TMyConnection : public TCustomMyConnection {
public:
    TMyConnection() = default;
    ~TMyConnection() override;
};

// ---- end connection (TMyConnection) ----

// ---- query (TMyQuery) ----

// The dataset base over a MySQL result: the record source maps the result's columns to fields
// (with the dataset's options and the connection's) and reads every row into the store.
class TCustomMyDataSet : public TCustomDADataSet {
public:
    explicit TCustomMyDataSet(std::string name = {});
    ~TCustomMyDataSet() override;

protected:
    // Runs the text; the rows of its first result set, or nullptr when it returned none.
    virtual std::unique_ptr<TMySqlRowSource> ExecuteQuery(const std::string& sql) = 0;
    virtual TMySqlServerVersion ServerVersion() const = 0;
    // The connection's own settings (Unicode, big integers, precision checks, zero dates).
    virtual void ApplyConnectionOptions(TMySqlFieldOptions& options) const { (void)options; }

    void OpenCursor(const std::string& sql) override;
    void CloseCursor() override;

private:
    TMySQLRecordset FRecordset;
    std::unique_ptr<TMySqlRowSource> FSource;
};

// A query over a TMyConnection: SQL text with macros, every row read at Open (TCustomDADataSet
// in DBAccess.h has the rules), fields made per result column (TCustomMyDataSet).
//
//   TMyQuery qryVersione("qryVersione");
//   qryVersione.SetConnection(&MyLibs);
//   qryVersione.SQL().SetText("SELECT * FROM &database");
//   qryVersione.MacroByName("database").SetValue("KDF0102._versione");
//   qryVersione.Open();
//   for (; !qryVersione.Eof(); qryVersione.Next()) use(qryVersione.FieldByName("VID")->AsString());
//   qryVersione.Close();
//
// The connection must outlive the query (or be taken away with SetConnection(nullptr)); closing
// the connection closes the query.
class TMyQuery : public TCustomMyDataSet {
public:
    explicit TMyQuery(std::string name = {});
    ~TMyQuery() override;

    TCustomMyConnection* Connection() const { return FConnection; }
    void SetConnection(TCustomMyConnection* connection);  // closes the query when it changes

protected:
    bool HasConnection() const override { return FConnection != nullptr; }
    bool IsConnected() const override { return FConnection->Connected(); }
    void Connect() override { FConnection->InternalConnect(); }
    std::unique_ptr<TMySqlRowSource> ExecuteQuery(const std::string& sql) override;
    TMySqlServerVersion ServerVersion() const override { return FConnection->ServerVersion(); }
    void ApplyConnectionOptions(TMySqlFieldOptions& options) const override;

private:
    TCustomMyConnection* FConnection = nullptr;
};
// ---- end query ----
