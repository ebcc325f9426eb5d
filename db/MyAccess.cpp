/*
 * Ties the MySQL connection component to its internal TMySQLConnection and runs queries over it.
 * The connection keeps every setting itself, creates the internal object on the first
 * GetMySQLConnection call, copies all options into it through AssignConnectOptions, and lets each
 * setter forward later changes at once. A TMyQuery registers with its connection so that a
 * disconnect closes it. Its OpenCursor runs the text, sets up the recordset from the query's
 * options and the connection's, reads every row into the store, then frees the result before
 * returning.
 */
#include "db/MyAccess.h"

#include "db/MyParser.h"

// ---- connection (TMyConnection) ----

TCustomMyConnection::TCustomMyConnection() = default;

// Errors from Close are swallowed because a destructor must not throw.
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

// The cast relies on CreateIConnection having made a TMySQLConnection. Both AutoCommit and
// CheckBackslashes are plain public fields with no setter, so the copy made here is the only way
// their values reach the internal object.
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

// Only the first call creates and configures the object. Later calls return the same object, which
// stays current because the setters write through to it. FOnError sends every raised error to
// ProcessError, which can clear `fail` so that RaiseError throws EAbort instead of the EMyError.
TMySQLConnection* TCustomMyConnection::GetMySQLConnection() {
    if (!FIConnection) {
        FIConnection = CreateIConnection();
        AssignConnectOptions(*FIConnection);
        FIConnection->FOnError = [this](EDAError& error, bool& fail) { ProcessError(error, fail); };
    }
    return Internal();
}

// With no internal object yet, the result is a default-constructed version.
TMySqlServerVersion TCustomMyConnection::ServerVersion() const {
    return Internal() ? Internal()->ServerVersion() : TMySqlServerVersion{};
}

// Unlike the protected options, a port change on an open connection does not raise; it closes the
// connection first and takes effect at the next connect.
void TCustomMyConnection::SetPort(int value) {
    if (value == FPort) return;
    Close();
    FPort = value;
    if (Internal()) Internal()->FPort = value;
}

// Nothing is closed here; an open internal connection selects the new database on the server right
// away.
void TCustomMyConnection::SetDatabase(const std::string& value) {
    FDatabase = value;
    if (Internal()) Internal()->SetDatabase(value);
}

void TCustomMyConnection::SetConnectionTimeout(int seconds) {
    FConnectionTimeout = seconds;
    if (Internal()) Internal()->FConnectionTimeout = seconds;
}

// Each protected option: an unchanged value does nothing; a change while the connection is open
// raises "Cannot perform this operation on an open connection"; otherwise the value is kept here
// and in the internal object, when there is one.
template <class T>
void TCustomMyConnection::SetProtectedOption(T TCustomMyConnection::*mine, T TMySQLConnection::*internal,
                                             const T& value) {
    // The equality test comes before CheckInactive, so setting an unchanged value on an open
    // connection does not raise.
    if (value == this->*mine) return;
    CheckInactive();
    this->*mine = value;
    if (Internal()) Internal()->*internal = value;
}

void TCustomMyConnection::SetDirect(bool value) {
    SetProtectedOption(&TCustomMyConnection::FDirect, &TMySQLConnection::FDirect, value);
}
void TCustomMyConnection::SetCompress(bool value) {
    SetProtectedOption(&TCustomMyConnection::FCompress, &TMySQLConnection::FCompress, value);
}
void TCustomMyConnection::SetProtocol(TMyProtocol value) {
    SetProtectedOption(&TCustomMyConnection::FProtocol, &TMySQLConnection::FProtocol, value);
}
void TCustomMyConnection::SetUseUnicode(bool value) {
    SetProtectedOption(&TCustomMyConnection::FUseUnicode, &TMySQLConnection::FUseUnicode, value);
}
void TCustomMyConnection::SetCharset(const std::string& value) {
    SetProtectedOption(&TCustomMyConnection::FCharset, &TMySQLConnection::FCharset, value);
}
void TCustomMyConnection::SetEmbedded(bool value) {
    SetProtectedOption(&TCustomMyConnection::FEmbedded, &TMySQLConnection::FEmbedded, value);
}
void TCustomMyConnection::SetOptimizedBigInt(bool value) {
    SetProtectedOption(&TCustomMyConnection::FOptimizedBigInt, &TMySQLConnection::FOptimizedBigInt, value);
}
void TCustomMyConnection::SetNullForZeroDate(bool value) {
    SetProtectedOption(&TCustomMyConnection::FNullForZeroDate, &TMySQLConnection::FNullForZeroDate, value);
}

// ---- end connection (TMyConnection) ----

// ---- query (TMyQuery) ----

TCustomMyDataSet::TCustomMyDataSet(std::string name) : TCustomDADataSet(std::move(name)) {
    // Macros in the SQL text are parsed with the MySQL parser.
    Macros().SetParserClass<TMyParser>();
}

TCustomMyDataSet::~TCustomMyDataSet() {
    // Closed here, while the record source still exists (the base's Close comes too late).
    Close();
}

// A text that gives no rows, such as an UPDATE, yields nullptr or a source with no columns; the
// source is then freed before EDatabaseError is thrown.
void TCustomMyDataSet::OpenCursor(const std::string& sql) {
    FSource = ExecuteQuery(sql);
    if (!FSource || FSource->Columns().empty()) {
        FSource.reset();
        throw EDatabaseError("Query must return exactly result set - use Execute");
    }
    TMySqlFieldOptions& o = FRecordset.Options;
    // The options are reset on every open so that no value from an earlier query carries over.
    o = TMySqlFieldOptions();
    o.FieldsAsString = Options.FieldsAsString;
    o.LongStrings = Options.LongStrings;
    o.EnableBCD = Options.EnableBCD;
    o.EnableFMTBCD = Options.EnableFMTBCD;
    o.TrimFixedChar = Options.TrimFixedChar;
    o.TrimVarChar = Options.TrimVarChar;
    ApplyConnectionOptions(o);
    FRecordset.FNullForZeroDate = Options.NullForZeroDate;
    FRecordset.FEnableBoolean = Options.EnableBoolean;
    FRecordset.FBinaryAsString = Options.BinaryAsString;
    // A FetchRows of 0 or below falls back to 25, so FetchRows = -1 reads 25 rows per batch.
    FRecordset.FFetchRows = FetchRows > 0 ? FetchRows : 25;
    FRecordset.Open(*FSource, sql, ServerVersion(), Data());
    // Every row is read now, so the connection is free for the next command once Open returns.
    FRecordset.FetchAll();
    // Closing the recordset and dropping the source destroys the command rows, which close the
    // result and drain any further results.
    FRecordset.Close();
    FSource.reset();
}

void TCustomMyDataSet::CloseCursor() {
    FRecordset.Close();
    FSource.reset();  // frees a result left unread by a failed Open
}

TMyQuery::TMyQuery(std::string name) : TCustomMyDataSet(std::move(name)) {}

TMyQuery::~TMyQuery() {
    Close();
    SetConnection(nullptr);
}

// The query closes, and unregisters from the old connection, before the new one is stored. The
// callback then closes the query whenever the connection reports `connected == false`.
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

// For BCD and FMTBCD, either the dataset or the connection is enough to turn the option on.
// CheckPrecision is taken from the internal object, which this call creates if it does not exist
// yet.
void TMyQuery::ApplyConnectionOptions(TMySqlFieldOptions& options) const {
    options.UseUnicode = FConnection->UseUnicode();
    options.OptimizedBigInt = FConnection->OptimizedBigInt();
    options.ZeroDateAsNull = FConnection->NullForZeroDate();
    options.EnableBCD = options.EnableBCD || FConnection->EnableBCD;
    options.EnableFMTBCD = options.EnableFMTBCD || FConnection->EnableFMTBCD;
    if (TMySQLConnection* c = FConnection->GetMySQLConnection()) options.CheckPrecision = c->FCheckPrecision;
}
// ---- end query ----
