#include "db/MyAccess.h"

// ---- connection (TMyConnection) ----

TCustomMyConnection::TCustomMyConnection() = default;

TCustomMyConnection::~TCustomMyConnection() {
    // Close here, while the MySQL parts of the object still exist.
    try {
        Close();
    } catch (...) {
    }
}

TMyConnection::~TMyConnection() = default;

std::unique_ptr<TCRConnection> TCustomMyConnection::CreateIConnection() {
    return std::make_unique<TMySQLConnection>();
}

void TCustomMyConnection::AssignConnectOptions(TCRConnection& connection) {
    auto& c = static_cast<TMySQLConnection&>(connection);
    c.FOwner = this;
    c.FDatabase = FDatabase;
    c.FConnectionTimeout = FConnectionTimeout;
    c.FUseUnicode = FUseUnicode;
    c.FCharset = FCharset;
    c.FPort = FPort;
    c.FProtocol = FProtocol;
    c.FDirect = FDirect;
    c.FEmbedded = FEmbedded;
    c.FCompress = FCompress;
    c.FCheckBackslashes = CheckBackslashes;
    c.FAutoCommit = AutoCommit;
    c.FConvertEOL = ConvertEOL;
    c.FOptimizedBigInt = FOptimizedBigInt;
    c.FNullForZeroDate = FNullForZeroDate;
}

TMySQLConnection* TCustomMyConnection::GetMySQLConnection() {
    if (!FIConnection) {
        FIConnection = CreateIConnection();
        AssignConnectOptions(*FIConnection);
        FIConnection->FOnError = [this](EDAError& error, bool& fail) { ProcessError(error, fail); };
    }
    return Internal();
}

TMySqlServerVersion TCustomMyConnection::ServerVersion() const {
    return Internal() ? Internal()->ServerVersion() : TMySqlServerVersion{};
}

void TCustomMyConnection::SetPort(int value) {
    if (value == FPort) return;
    Close();
    FPort = value;
    if (Internal()) Internal()->FPort = value;
}

void TCustomMyConnection::SetDatabase(const std::string& value) {
    FDatabase = value;
    if (Internal()) Internal()->SetDatabase(value);
}

void TCustomMyConnection::SetConnectionTimeout(int seconds) {
    FConnectionTimeout = seconds;
    if (Internal()) Internal()->FConnectionTimeout = seconds;
}

void TCustomMyConnection::SetDirect(bool value) {
    if (value == FDirect) return;
    CheckInactive();
    FDirect = value;
    if (Internal()) Internal()->FDirect = value;
}

void TCustomMyConnection::SetCompress(bool value) {
    if (value == FCompress) return;
    CheckInactive();
    FCompress = value;
    if (Internal()) Internal()->FCompress = value;
}

void TCustomMyConnection::SetProtocol(TMyProtocol value) {
    if (value == FProtocol) return;
    CheckInactive();
    FProtocol = value;
    if (Internal()) Internal()->FProtocol = value;
}

void TCustomMyConnection::SetUseUnicode(bool value) {
    if (value == FUseUnicode) return;
    CheckInactive();
    FUseUnicode = value;
    if (Internal()) Internal()->FUseUnicode = value;
}

void TCustomMyConnection::SetCharset(const std::string& value) {
    if (value == FCharset) return;
    CheckInactive();
    FCharset = value;
    if (Internal()) Internal()->FCharset = value;
}

void TCustomMyConnection::SetEmbedded(bool value) {
    if (value == FEmbedded) return;
    CheckInactive();
    FEmbedded = value;
    if (Internal()) Internal()->FEmbedded = value;
}

void TCustomMyConnection::SetOptimizedBigInt(bool value) {
    if (value == FOptimizedBigInt) return;
    CheckInactive();
    FOptimizedBigInt = value;
    if (Internal()) Internal()->FOptimizedBigInt = value;
}

void TCustomMyConnection::SetNullForZeroDate(bool value) {
    if (value == FNullForZeroDate) return;
    CheckInactive();
    FNullForZeroDate = value;
    if (Internal()) Internal()->FNullForZeroDate = value;
}

// ---- end connection (TMyConnection) ----

// ---- query (TMyQuery) ----

TMyQuery::TMyQuery(std::string name) : TCustomDADataSet(std::move(name)) {}

TMyQuery::~TMyQuery() {
    Close();
    SetConnection(nullptr);
}

void TMyQuery::SetConnection(TCustomMyConnection* connection) {
    if (connection == FConnection) return;
    Close();
    if (FConnection) FConnection->UnRegisterClient(this);
    FConnection = connection;
    if (FConnection)
        FConnection->RegisterClient(this, [this](bool connected) {
            if (!connected) Close();
        });
}

std::unique_ptr<TMySqlRowSource> TMyQuery::ExecuteQuery(const std::string& sql) {
    return OpenMySqlRows(*FConnection->GetMySQLConnection(), sql, this);
}

void TMyQuery::ApplyConnectionOptions(TMySqlFieldOptions& options) const {
    options.UseUnicode = FConnection->UseUnicode();
    options.OptimizedBigInt = FConnection->OptimizedBigInt();
    options.ZeroDateAsNull = FConnection->NullForZeroDate();
    options.EnableBCD = options.EnableBCD || FConnection->EnableBCD;
    options.EnableFMTBCD = options.EnableFMTBCD || FConnection->EnableFMTBCD;
    if (TMySQLConnection* c = FConnection->GetMySQLConnection()) options.CheckPrecision = c->FCheckPrecision;
}
// ---- end query ----
