#include "db/DBAccess.h"

#include "base/Format.h"
#include "base/Text.h"
#include "db/CRParser.h"

// ---- connection ----

TCustomDAConnection::TCustomDAConnection() = default;

TCustomDAConnection::~TCustomDAConnection() {
    // Closing while being destroyed: database errors are swallowed.
    FDestroying = true;
    try {
        Close();
    } catch (...) {
    }
}

std::string TCustomDAConnection::Prefixed(const std::string& message) const {
    return FName.empty() ? message : FName + ": " + message;
}

void TCustomDAConnection::CheckInactive() const {
    if (Connected()) throw EDatabaseError(Prefixed("Cannot perform this operation on an open connection"));
}

bool TCustomDAConnection::Connected() const { return FIConnection && FIConnection->GetConnected(); }

void TCustomDAConnection::SetServer(const std::string& value) {
    if (value == FServer) return;
    Close();
    FServer = value;
}

void TCustomDAConnection::SetUsername(const std::string& value) {
    if (value == FUsername) return;
    Close();
    FUsername = value;
}

void TCustomDAConnection::SetPassword(const std::string& value) {
    if (value == FPassword) return;
    Close();
    FPassword = value;
}

void TCustomDAConnection::RegisterClient(const void* client, std::function<void(bool connected)> notify) {
    std::lock_guard<std::mutex> guard(FClientsLock);
    for (auto& c : FClients)
        if (c.first == client) {
            c.second = std::move(notify);
            return;
        }
    FClients.emplace_back(client, std::move(notify));
}

void TCustomDAConnection::UnRegisterClient(const void* client) {
    std::lock_guard<std::mutex> guard(FClientsLock);
    std::erase_if(FClients, [&](const auto& c) { return c.first == client; });
}

void TCustomDAConnection::NotifyClients(bool connected) {
    std::vector<std::function<void(bool)>> targets;
    {
        std::lock_guard<std::mutex> guard(FClientsLock);
        for (auto& c : FClients) targets.push_back(c.second);
    }
    for (auto& notify : targets) {
        if (!notify) continue;
        try {
            notify(connected);
        } catch (const EDAError& e) {
            // A fatal error while a client closes (its server is gone) is ignored and the
            // client is told again, so that it ends up closed.
            if (!e.IsFatalError()) throw;
            try {
                notify(connected);
            } catch (const EDAError& again) {
                if (!again.IsFatalError()) throw;
            }
        }
    }
}

void TCustomDAConnection::Open() {
    if (Connected()) return;
    // LoginPrompt: no connect dialog exists here, so none is ever shown.
    if (BeforeConnect) BeforeConnect(this);
    DoConnect();
    try {
        NotifyClients(true);
        if (AfterConnect) AfterConnect(this);
    } catch (...) {
        // A failed Open leaves the connection closed, whichever step failed.
        try {
            FIConnection->Disconnect();
        } catch (...) {
        }
        throw;
    }
}

void TCustomDAConnection::DoConnect() {
    if (!FIConnection) {
        FIConnection = CreateIConnection();
        FIConnection->FOnError = [this](EDAError& error, bool& fail) { ProcessError(error, fail); };
    }
    // Every connect hands over the settings again: some are plain fields of the component
    // (AutoCommit, the backslash check) that no setter passes on while the object exists.
    AssignConnectOptions(*FIConnection);
    FIConnection->SetUsername(FUsername);
    FIConnection->SetPassword(FPassword);
    FIConnection->SetServer(FServer);
    FIConnection->Connect("");
}

void TCustomDAConnection::Close() {
    if (!Connected()) return;
    if (BeforeDisconnect) BeforeDisconnect(this);
    try {
        NotifyClients(false);
    } catch (const EDAError& e) {
        if (!(FDestroying && e.IsFatalError())) throw;
    }
    FIConnection->Disconnect();
    if (AfterDisconnect) AfterDisconnect(this);
}

void TCustomDAConnection::ProcessError(EDAError& error, bool& fail) {
    if (FInProcessError) return;  // errors raised while handling an error: raised as they are
    FInProcessError = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{FInProcessError};

    const bool fatal = error.IsFatalError();
    // Our datasets read every row at open and nothing is prepared on the server, and no
    // transaction is ever started: a live connection can always be made again.
    const bool reconnect = fatal && Connected();
    if (OnError) OnError(this, error, fail);
    if (fatal && FIConnection) FIConnection->SetIsValid(false);
    if (reconnect) {
        try {
            FIConnection->Disconnect();
        } catch (...) {
        }
        try {
            FIConnection->Connect("");
        } catch (...) {
            // The new login failed: the connection stays closed, the first error is raised.
        }
        if (!Connected() && OnConnectionLost) OnConnectionLost(this);
    } else if (fatal) {
        try {
            Close();
        } catch (...) {
        }
    }
}
// ---- end connection ----

// ---- macros (TMacro, TMacros) ----

namespace {

// Names are unique under the case-insensitive comparison of every letter ("&città" and
// "&CITTÀ" are one macro).
bool SameMacroName(std::string_view a, std::string_view b) { return SameTextIgnoreCase(a, b); }

bool IsNameToken(int kind) { return kind == lcIdent || IsKeywordKind(kind); }

}  // namespace

void TMacro::SetValue(std::string value) {
    if (value == FValue) return;
    FValue = std::move(value);
    if (FCollection && FCollection->OnMacroChanged) FCollection->OnMacroChanged(*this);
}

void TMacro::SetActive(bool value) {
    if (value == FActive) return;
    FActive = value;
    if (FCollection && FCollection->OnMacroChanged) FCollection->OnMacroChanged(*this);
}

std::string TMacro::AsString() const {
    std::string_view s = TrimBlanks(FValue);
    if (!s.empty() && s.front() == '\'') s.remove_prefix(1);
    if (!s.empty() && s.back() == '\'') s.remove_suffix(1);
    return std::string(s);
}

void TMacro::SetAsString(std::string_view text) { SetValue("'" + std::string(text) + "'"); }

std::int64_t TMacro::AsInteger() const {
    std::int64_t v;
    if (!TextToInt64(FValue, v)) throw EConvertError(Format("'%s' is not a valid integer value", FValue.c_str()));
    return v;
}

void TMacro::SetAsInteger(std::int64_t value) { SetValue(std::to_string(value)); }

double TMacro::AsFloat() const {
    double v;
    if (!TextToFloat(FValue, v)) throw EConvertError(Format("'%s' is not a valid floating point value", FValue.c_str()));
    return v;
}

void TMacro::SetAsFloat(double value) { SetValue(FloatToText(value)); }

TDateTime TMacro::AsDateTime() const {
    TDateTime v;
    const std::string s = AsString();
    if (!TryParseDateTime(s, v)) throw EConvertError(Format("'%s' is not a valid date and time", s.c_str()));
    return v;
}

void TMacro::SetAsDateTime(TDateTime value) { SetValue("'" + FormatDateTime(value) + "'"); }

TMacros::TMacros(TMemDataSet* owner) : FOwner(owner), FParserFactory(&MakeParser<TSQLParser>) {}

TMacro& TMacros::Add(std::string name) {
    FItems.push_back(std::make_unique<TMacro>(std::move(name)));
    FItems.back()->FCollection = this;
    return *FItems.back();
}

void TMacros::Clear() { FItems.clear(); }

TMacro* TMacros::FindMacro(std::string_view name) const {
    for (auto& m : FItems)
        if (SameMacroName(m->Name(), name)) return m.get();
    return nullptr;
}

TMacro& TMacros::MacroByName(std::string_view name) const {
    TMacro* m = FindMacro(name);
    if (!m) {
        const std::string msg = Format("Macro %.*s not found", static_cast<int>(name.size()), name.data());
        throw EDatabaseError(FOwner ? FOwner->Prefixed(msg) : msg);
    }
    return *m;
}

std::unique_ptr<TParser> TMacros::NewParser(const std::string& text) const {
    auto p = FParserFactory(text);
    p->OmitBlank = false;
    p->OmitComment = false;
    p->Uppered = false;
    return p;
}

void TMacros::Scan(const std::string& text) {
    if (text.find(MacroChar) == std::string::npos) {
        FItems.clear();
        return;
    }
    std::vector<std::unique_ptr<TMacro>> list;
    auto p = NewParser(text);
    for (int kind = p->Next(); kind != lcEnd; kind = p->Next()) {
        if (kind != lcSymbol || p->Token().size() != 1 || p->Token()[0] != MacroChar) continue;
        // The token right after "&" (a blank or comment there makes it no reference).
        if (!IsNameToken(p->Next())) continue;
        const std::string name(p->Token());
        bool known = false;
        for (auto& m : list)
            if (SameMacroName(m->Name(), name)) known = true;
        if (known) continue;
        auto m = std::make_unique<TMacro>(name);
        if (TMacro* old = FindMacro(name)) {
            m->FName = old->FName;
            m->FValue = old->FValue;
            m->FActive = old->FActive;
        }
        m->FCollection = this;
        list.push_back(std::move(m));
    }
    bool same = list.size() == FItems.size();
    for (std::size_t i = 0; same && i < list.size(); ++i)
        same = list[i]->FName == FItems[i]->FName && list[i]->FValue == FItems[i]->FValue &&
               list[i]->FActive == FItems[i]->FActive;
    if (!same) FItems = std::move(list);
}

void TMacros::Expand(std::string& text) const {
    if (text.find(MacroChar) == std::string::npos) return;
    auto p = NewParser(text);
    p->QuotedString = true;  // only kinds and positions are used: the output copies the input
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    for (int kind = p->Next(); kind != lcEnd; kind = p->Next()) {
        if (kind != lcSymbol || p->Token().size() != 1 || p->Token()[0] != MacroChar) continue;
        const std::size_t refStart = p->TokenPos();
        if (!IsNameToken(p->Next())) continue;  // "&" and that token stay as they are
        const std::string_view name(text.data() + p->TokenPos(), p->TokenEnd() - p->TokenPos());
        out.append(text, copied, refStart - copied);
        if (const TMacro* m = FindMacro(name))
            if (m->Active()) out += m->Value();
        copied = p->TokenEnd();
    }
    out.append(text, copied, std::string::npos);
    text = std::move(out);
}
// ---- end macros ----

// ---- dataset base ----

namespace {

bool TextRefersTo(const std::string& text, const std::string& name) {
    for (std::size_t pos = text.find(MacroChar); pos != std::string::npos; pos = text.find(MacroChar, pos + 1))
        if (text.size() - pos - 1 >= name.size() && SameMacroName(std::string_view(text).substr(pos + 1, name.size()), name))
            return true;
    return false;
}

}  // namespace

TCustomDADataSet::TCustomDADataSet(std::string name)
    : TMemDataSet(std::move(name)), FMacros(std::make_unique<TMacros>(this)) {
    FMacros->OnMacroChanged = [this](TMacro& m) { MacroChanged(m); };
    FSQL.OnChange = [this] { SQLChanged(); };
}

TCustomDADataSet::~TCustomDADataSet() {
    FSQL.OnChange = nullptr;
    Close();
}

void TCustomDADataSet::SQLChanged() {
    Close();
    FPrepared = false;
    FFieldDefsStale = true;
    FMacros->Scan(FSQL.Text());
}

void TCustomDADataSet::MacroChanged(TMacro& macro) {
    if (Active()) {
        // Whether the open text refers to the macro. Compared without regard to case: the
        // macro keeps the spelling of its first declaration, and a later text may write it
        // differently ("&Database" for "database") yet still use it.
        if (TextRefersTo(FSQL.Text(), macro.Name())) {
            Close();
            FPrepared = false;
        }
    } else {
        FPrepared = false;
        FFieldDefsStale = true;
    }
}

std::string TCustomDADataSet::FinalSQL() const {
    std::string text = FSQL.Text();
    text.resize(TrimBlanksRight(text).size());
    if (FMacros->Count() > 0) FMacros->Expand(text);
    return text;
}

void TCustomDADataSet::InternalOpen() {
    if (!HasConnection()) throw EDatabaseError("Connection is not defined");
    if (FSQL.Count() == 0) DatabaseError("No SQL statement provided");
    if (!IsConnected()) Connect();
    const std::string sql = FinalSQL();
    Data().ClearFields();
    OpenCursor(sql);
    FFieldDefsStale = false;
}

void TCustomDADataSet::InternalClose() {
    CloseCursor();
    Data().ClearFields();
}
// ---- end dataset base ----
