#pragma once
// Database access components common to every server: the connection base, the macros of SQL
// texts, and the dataset base. Sections are kept by different owners; edit only your own.
#include "db/DBFields.h"
#include "db/MemDataSet.h"
#include "db/SQLLines.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TParser;

// ---- connection ----
// The connection base shared by every server: the component's settings, events, attached
// clients, open/close and error processing (TCustomDAConnection), over an internal connection
// object that does the server work (TCRConnection, MySQL form in MyClasses.h).

// The silent abort: what an error becomes when the connection's OnError turns it off. It passes
// through a script's error handling unchanged (no OnError, no handler).
TAV_DECLARE_EXCEPTION(EAbort, Exception);

// A database error with a code and the object on whose behalf the failing call was made.
class EDAError : public EDatabaseError {
public:
    EDAError(int errorCode, std::string message, const void* component = nullptr)
        : EDatabaseError(std::move(message)), FErrorCode(errorCode), FComponent(component) {}
    int ErrorCode() const { return FErrorCode; }
    const void* Component() const { return FComponent; }
    void SetComponent(const void* component) { FComponent = component; }
    // Errors after which the connection cannot go on.
    virtual bool IsFatalError() const { return false; }
    virtual bool IsKeyViolation() const { return false; }
    const char* ClassName() const noexcept override { return "EDAError"; }

protected:
    std::int32_t FErrorCode;
    const void* FComponent;
};

// The internal connection object: logs in and out; owned by the component.
class TCRConnection {
public:
    virtual ~TCRConnection() = default;
    virtual void Connect(const std::string& connectString) = 0;
    virtual void Disconnect() = 0;

    void SetUsername(std::string value) { FUsername = std::move(value); }
    void SetPassword(std::string value) { FPassword = std::move(value); }
    void SetServer(std::string value) { FServer = std::move(value); }
    const std::string& Username() const { return FUsername; }
    const std::string& Password() const { return FPassword; }
    const std::string& Server() const { return FServer; }
    bool GetConnected() const { return FConnected; }
    bool IsValid() const { return FIsValid; }
    void SetIsValid(bool value) { FIsValid = value; }

    bool FAutoCommit = true;
    bool FConvertEOL = false;
    // The component's error processing: may set `fail` to false to turn the error into a
    // silent abort.
    std::function<void(EDAError& error, bool& fail)> FOnError;
    std::int64_t FConnectionTime = 0;  // steady-clock milliseconds of the last login

protected:
    std::string FUsername, FPassword, FServer;
    bool FConnected = false;
    bool FIsValid = false;
};

class TCustomDAConnection {
public:
    TCustomDAConnection();
    virtual ~TCustomDAConnection();
    TCustomDAConnection(const TCustomDAConnection&) = delete;
    TCustomDAConnection& operator=(const TCustomDAConnection&) = delete;

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }

    // Server, Username and Password close an open connection before taking a new value; an
    // unchanged value does nothing.
    const std::string& Server() const { return FServer; }
    void SetServer(const std::string& value);
    const std::string& Username() const { return FUsername; }
    void SetUsername(const std::string& value);
    const std::string& Password() const { return FPassword; }
    void SetPassword(const std::string& value);
    bool LoginPrompt = true;  // no login dialog exists: the connection never shows one

    // Opening runs BeforeConnect, logs the internal object in, tells the attached clients and
    // runs AfterConnect; a failure leaves the connection closed. Opening an open connection
    // and closing a closed one do nothing.
    void Open();
    void Close();
    void Connect() { Open(); }
    void Disconnect() { Close(); }
    bool Connected() const;
    void SetConnected(bool value) { value ? Open() : Close(); }

    // For datasets and statements: "Connection is not defined" is theirs to raise; this opens
    // the connection when it is closed (BeforeConnect included). The release keeps it open.
    void InternalConnect() { if (!Connected()) Open(); }
    void InternalDisconnect() {}

    // Datasets and scripts attach to hear of opening (true) and closing (false); closing
    // closes them.
    void RegisterClient(const void* client, std::function<void(bool connected)> notify);
    void UnRegisterClient(const void* client);

    // Events; the sender comes first.
    std::function<void(TCustomDAConnection* Sender)> BeforeConnect;
    std::function<void(TCustomDAConnection* Sender)> AfterConnect;
    std::function<void(TCustomDAConnection* Sender)> BeforeDisconnect;
    std::function<void(TCustomDAConnection* Sender)> AfterDisconnect;
    // Called for every database error; setting Fail to false makes it a silent abort (EAbort).
    std::function<void(TCustomDAConnection* Sender, EDAError& E, bool& Fail)> OnError;
    std::function<void(TCustomDAConnection* Sender)> OnConnectionLost;

    // The internal object (nullptr before the first Open).
    TCRConnection* GetIConnection() const { return FIConnection.get(); }

protected:
    virtual std::unique_ptr<TCRConnection> CreateIConnection() = 0;
    // Hands the component's settings to a newly made internal object.
    virtual void AssignConnectOptions(TCRConnection& connection) = 0;
    // Raises EDatabaseError "Cannot perform this operation on an open connection" (prefixed
    // with the name) when the connection is open.
    void CheckInactive() const;
    // The component's error processing, reached through TCRConnection::FOnError.
    virtual void ProcessError(EDAError& error, bool& fail);
    // The message prefixed with "Name: " when the component has a name.
    std::string Prefixed(const std::string& message) const;

    std::unique_ptr<TCRConnection> FIConnection;

private:
    void DoConnect();
    void NotifyClients(bool connected);

    std::string FName;
    std::string FServer, FUsername, FPassword;
    bool FInProcessError = false;
    bool FDestroying = false;
    std::mutex FClientsLock;  // guards FClients: clients attach and detach from anywhere
    std::vector<std::pair<const void*, std::function<void(bool)>>> FClients;
};
// ---- end connection ----

// ---- macros (TMacro, TMacros) ----
// A macro is "&" followed at once by a name in an SQL text; before the text runs each reference
// is replaced verbatim by the macro's value. References inside strings, quoted names and
// comments are not references (the text is read with the SQL lexer).

// The macro character, one setting for all components.
constexpr char MacroChar = '&';

class TMacros;

class TMacro {
public:
    explicit TMacro(std::string name = {}) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    void SetName(std::string name) { FName = std::move(name); }
    // Text put in place of each reference. Setting a different value tells the owner.
    const std::string& Value() const { return FValue; }
    void SetValue(std::string value);
    // An inactive macro expands to the empty text.
    bool Active() const { return FActive; }
    void SetActive(bool value);

    // Typed views of Value. AsString reads Value trimmed of blanks and of one leading and one
    // trailing single quote; writing wraps the text in single quotes.
    std::string AsString() const;
    void SetAsString(std::string_view text);
    std::int64_t AsInteger() const;  // EConvertError when Value is no integer
    void SetAsInteger(std::int64_t value);
    double AsFloat() const;          // "." as separator
    void SetAsFloat(double value);
    TDateTime AsDateTime() const;    // reads like AsString, then "yyyy-mm-dd[ hh:nn:ss]"
    void SetAsDateTime(TDateTime value);

    TMacros* Collection() const { return FCollection; }

private:
    friend class TMacros;
    std::string FName;
    std::string FValue;
    bool FActive = true;
    TMacros* FCollection = nullptr;
};

class TMacros {
public:
    using TParserFactory = std::unique_ptr<TParser> (*)(std::string text);
    template <class P>
    static std::unique_ptr<TParser> MakeParser(std::string text) { return std::make_unique<P>(std::move(text)); }

    // owner: the dataset the macros belong to (its name prefixes "Macro %s not found"), or
    // nullptr (a script's macros: no prefix).
    explicit TMacros(TMemDataSet* owner = nullptr);
    TMacros(const TMacros&) = delete;
    TMacros& operator=(const TMacros&) = delete;

    TMemDataSet* Owner() const { return FOwner; }
    // The lexer that reads SQL texts; TSQLParser unless set (the MySQL components set TMyParser).
    void SetParserClass(TParserFactory factory) { FParserFactory = factory; }
    template <class P>
    void SetParserClass() { FParserFactory = &MakeParser<P>; }

    int Count() const { return static_cast<int>(FItems.size()); }
    TMacro& operator[](int index) { return *FItems.at(static_cast<std::size_t>(index)); }
    const TMacro& operator[](int index) const { return *FItems.at(static_cast<std::size_t>(index)); }
    TMacro& Add(std::string name);  // a new, empty, active macro (names are not checked)
    void Clear();

    // Case-insensitive lookup (the case of every letter, accented ones included).
    TMacro* FindMacro(std::string_view name) const;
    // Throws EDatabaseError "Macro %s not found", prefixed with the owner's name when it has one.
    TMacro& MacroByName(std::string_view name) const;

    // Rebuilds the collection from the references in `text`, keeping the value and active flag
    // of every macro whose name still occurs. Throws EParserError on a character the lexer
    // does not know (only when the text contains "&").
    void Scan(const std::string& text);
    // Replaces every reference in `text` by its macro's value (nothing for an unknown name, the
    // empty text for an inactive macro). Values are inserted verbatim.
    void Expand(std::string& text) const;

    // Called after a macro's Value or Active changed (not on Scan).
    std::function<void(TMacro& macro)> OnMacroChanged;

private:
    friend class TMacro;
    std::unique_ptr<TParser> NewParser(const std::string& text) const;

    TMemDataSet* FOwner;
    TParserFactory FParserFactory;
    std::vector<std::unique_ptr<TMacro>> FItems;
};
// ---- end macros ----

// ---- dataset base ----
// A dataset that reads the result of one SQL text into its store: the SQL lines, their macros,
// the final text, Open/Close and the close rules on changes of text and macro values. The dataset
// contract itself (states, cursor, fields, notifications) is TMemDataSet (db/MemDataSet.h); the
// connection work and the reading of the rows are the server's dataset's (TCustomMyDataSet in
// MyAccess.h).
//
// Open: "Connection is not defined" without a connection; "No SQL statement provided" (with the
// dataset's name) with no lines; connects when needed; runs the final SQL; "Query must return
// exactly result set - use Execute" when it returns no columns; every row is read before Open
// returns and the cursor stands on the first row.
// A change of the SQL text closes the dataset and re-scans the macros (EParserError on a
// character the lexer does not know, when the text contains "&"). A new macro value closes an
// open dataset whose text holds "&" + the macro's name.
struct TDADataSetOptions {
    bool TrimFixedChar = true;   // CHAR values lose trailing characters up to U+0020
    bool TrimVarChar = false;    // VARCHAR values likewise
    bool LongStrings = true;     // off: strings longer than 256 become memos
    bool FieldsAsString = false;
    bool EnableBoolean = true;   // TINYINT(1) as Boolean
    bool NullForZeroDate = true;
    bool BinaryAsString = true;
    bool EnableBCD = false;
    bool EnableFMTBCD = false;
};

class TCustomDADataSet : public TMemDataSet {
public:
    explicit TCustomDADataSet(std::string name = {});
    ~TCustomDADataSet() override;

    TSQLLines& SQL() { return FSQL; }
    const TSQLLines& SQL() const { return FSQL; }
    TMacros& Macros() { return *FMacros; }
    TMacro& MacroByName(std::string_view name) { return FMacros->MacroByName(name); }
    TMacro* FindMacro(std::string_view name) { return FMacros->FindMacro(name); }

    bool FetchAll = true;   // every row is read at Open (the rows are always all read: no lazy fetching)
    int FetchRows = 25;     // rows per fetch and per block of the store
    bool ParamCheck = true;
    TDADataSetOptions Options;

    // The SQL text without its trailing characters up to U+0020, macros expanded.
    std::string FinalSQL() const;
    // Dropped on every change of text or macro value (nothing is prepared on the server).
    bool Prepared() const { return FPrepared; }
    // Field definitions are read again at the next Open.
    bool FieldDefsStale() const { return FFieldDefsStale; }

protected:
    virtual bool HasConnection() const = 0;
    virtual bool IsConnected() const = 0;
    virtual void Connect() = 0;
    // Runs the final text, defines the fields from its first result set and reads every row into
    // the store; "Query must return exactly result set - use Execute" when it returns none.
    virtual void OpenCursor(const std::string& sql) = 0;
    // Lets go of whatever a failed or finished OpenCursor left (an unread result). Not pure: the
    // base's destructor closes too, after the server's part is gone.
    virtual void CloseCursor() {}

    void InternalOpen() override;
    void InternalClose() override;

private:
    void SQLChanged();
    void MacroChanged(TMacro& macro);

    TSQLLines FSQL;
    std::unique_ptr<TMacros> FMacros;
    bool FPrepared = false;
    bool FFieldDefsStale = true;
};
// ---- end dataset base ----
