#include "db/DAScript.h"

#include "base/ApplicationException.h"
#include "base/Stream.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "db/CRParser.h"
#include "db/Utf16Positions.h"

// ---- TDAStatement ----

// The lines are read as if each (but the last) ended with CR LF, the way they are joined into
// the script text, so a statement whose last character is a line break reads back with that break.
std::string TDAStatement::SQL() const {
    std::string out;
    if (!FScript) return out;
    const auto& lines = FScript->SQL().Lines();
    const auto count = static_cast<std::int64_t>(lines.size());
    if (StartLine < 0 || StartLine >= count || EndLine < StartLine) return out;
    static constexpr std::string_view kBreak = "\r\n";
    for (std::int64_t n = StartLine; n <= EndLine && n < count; ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n)];
        const auto lineLen = static_cast<std::int64_t>(line.size());
        const std::int64_t fullLen = lineLen + (n + 1 < count ? 2 : 0);
        // Columns count UTF-16 units; the line's bytes are cut at the characters they name.
        std::int64_t from = n == StartLine ? static_cast<std::int64_t>(ByteOffsetOfUnits(line, StartOffset)) : 0;
        std::int64_t to = n == EndLine ? static_cast<std::int64_t>(ByteOffsetOfUnits(line, EndOffset + 1)) : fullLen;
        if (from < 0) from = 0;
        if (to > fullLen) to = fullLen;
        if (from >= to) continue;
        if (from < lineLen)
            out.append(line, static_cast<std::size_t>(from), static_cast<std::size_t>(std::min(to, lineLen) - from));
        if (to > lineLen) {
            const std::int64_t b = std::max(from, lineLen) - lineLen;
            out.append(kBreak.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(to - lineLen - b)));
        }
    }
    return out;
}

// ---- TDAScriptProcessor ----

TDAScriptProcessor::TDAScriptProcessor(TDAScript* owner) : FOwner(owner) {}
TDAScriptProcessor::~TDAScriptProcessor() = default;

void TDAScriptProcessor::Init() {
    FCurrDelimiter = FOwner->Delimiter;
    FParser.reset();
    FAborted = false;
    FUseList = FOwner->FStatements && !FOwner->FUseOverride;
    FCurrentStatementIdx = -1;
    FBroken = false;
}

void TDAScriptProcessor::ReleaseParser() { FParser.reset(); }

// The lexer and the list position of the run go; the next ExecuteNext reports the stop, and the
// one after it starts a new run rather than splitting the text again from its start within the
// old one.
void TDAScriptProcessor::Break() {
    if (FParser || FCurrentStatementIdx > 0) FBroken = true;
    ReleaseParser();
    FCurrentStatementIdx = -1;
}

// Builds the list with a lexer of its own: a run split statement by statement (ExecuteNext)
// may be under way and keeps its lexer and delimiter.
void TDAScriptProcessor::BuildStatements(TDAStatements& list) {
    std::lock_guard lock(FOwner->FLock);
    std::unique_ptr<TParser> runParser = std::move(FParser);
    const std::string runDelimiter = FCurrDelimiter;
    auto restore = [&] {
        FStatementsPopulating = false;
        FParser = std::move(runParser);
        FCurrDelimiter = runDelimiter;
    };
    FStatementsPopulating = true;
    FCurrDelimiter = FOwner->Delimiter;
    try {
        FParser = CreateParser(FOwner->ScriptText());
        Reset();
        TSplitStatement st;
        while (SplitNext(st)) {
            TDAStatement& item = list.FItems.emplace_back();
            item.FScript = FOwner;
            item.Omit = st.Omit;
            item.StatementType = st.StatementType;
            item.StartPos = st.StartPos;
            item.EndPos = st.EndPos;
            item.StartLine = st.StartLine;
            item.EndLine = st.EndLine;
            item.StartOffset = st.StartOffset;
            item.EndOffset = st.EndOffset;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

bool TDAScriptProcessor::DoStep() {
    std::lock_guard lock(FOwner->FLock);
    FAborted = false;
    TDAScript& s = *FOwner;
    // A BreakExec from another thread between two steps has already released the lexer: a step
    // started now would split the text again from its start.
    if (s.FStopFlag) {
        FBroken = false;
        return false;
    }
    if (FUseList && s.FStatements) {
        const auto count = s.FStatements->Count();
        const int idx = FCurrentStatementIdx < 0 ? 0 : FCurrentStatementIdx;
        if (idx >= count) {
            FCurrentStatementIdx = -1;
            return false;
        }
        FCurrentStatementIdx = idx + 1;
        // A copy: an event handler may change SQL, which discards the list.
        const TDAStatement st = (*s.FStatements)[idx];
        RunStatement(st.SQL(), st.Omit);
    } else {
        if (!FParser) {
            FParser = CreateParser(s.FUseOverride ? s.FScriptTextOverride : s.ScriptText());
            Reset();
        }
        TSplitStatement st;
        if (!SplitNext(st)) {
            ReleaseParser();
            return false;
        }
        RunStatement(std::move(st.Text), st.Omit);
    }
    if (s.FStopFlag) {
        FBroken = false;  // reported by this step
        return false;
    }
    return !FAborted;
}

void TDAScriptProcessor::RunStatement(std::string sql, bool omit) {
    TDAScript& s = *FOwner;
    s.FMacros->Expand(sql);
    if (s.BeforeExecute) s.BeforeExecute(this, sql, omit);
    if (omit) return;
    try {
        s.ExecuteSQL(sql);
    } catch (const EAbort&) {
        throw;  // the silent abort passes through unchanged
    } catch (const std::exception& e) {
        TErrorAction action = eaException;
        if (s.OnError) s.OnError(&s, e, std::string(TrimBlanks(sql)), action);
        switch (action) {
        case eaAbort:
            FAborted = true;
            break;
        case eaFail:
            throw;
        case eaException:
            ApplicationHandleException(e);
            break;
        case eaContinue:
            break;
        }
    }
    if (s.AfterExecute) s.AfterExecute(this, sql);
}

// ---- TDAScript ----

TDAScript::TDAScript() : FMacros(std::make_unique<TMacros>(nullptr)) {
    FSQL.OnChange = [this] { SQLChanged(); };
}

TDAScript::~TDAScript() = default;

TDAScriptProcessor& TDAScript::Processor() {
    if (!FProcessor) FProcessor = CreateProcessor();
    return *FProcessor;
}

TMacro& TDAScript::MacroByName(const std::string& name) { return FMacros->MacroByName(name); }
TMacro* TDAScript::FindMacro(const std::string& name) { return FMacros->FindMacro(name); }

// The run is stopped and the list dropped before the scan, which may fail on a character the
// lexer does not know: a stale list must not outlive the text it was made from.
void TDAScript::SQLChanged() {
    BreakExec();
    FStatements.reset();
    // A text without "&" only empties the collection: no need to join a large script for that.
    FMacros->Scan(FSQL.Contains(MacroChar) ? FSQL.Text() : std::string());
}

std::string TDAScript::ScriptText() const {
    std::string text = FSQL.Text();
    text.resize(TrimBlanksRight(text).size());
    return text;
}

TDAStatements& TDAScript::Statements() {
    if (!FStatements) {
        auto list = std::make_unique<TDAStatements>();
        Processor().BuildStatements(*list);
        FStatements = std::move(list);
    }
    return *FStatements;
}

void TDAScript::Execute() {
    FStopFlag = false;
    TDAScriptProcessor& proc = Processor();
    CheckConnection();
    if (!NoPreconnect) Preconnect();
    const std::string savedDelimiter = Delimiter;
    // A run always starts with the first statement, also after a run stopped by eaAbort,
    // eaFail or BreakExec; ExecuteNext is the way to go on step by step.
    {
        std::lock_guard lock(FLock);
        proc.Init();
    }
    try {
        while (proc.DoStep()) {
        }
    } catch (...) {
        EndRun();
        Delimiter = savedDelimiter;
        throw;
    }
    EndRun();
    Delimiter = savedDelimiter;
}

void TDAScript::EndRun() {
    std::lock_guard lock(FLock);
    // A run of Execute is over however it ended: ExecuteNext after it starts a new one.
    Processor().ReleaseParser();
    Processor().FCurrentStatementIdx = -1;
    Processor().FBroken = false;
}

bool TDAScript::ExecuteNext() {
    TDAScriptProcessor& proc = Processor();
    CheckConnection();
    if (!NoPreconnect) Preconnect();
    std::lock_guard lock(FLock);
    FStopFlag = false;
    if (proc.FBroken) {
        proc.FBroken = false;
        return false;
    }
    // Between runs: a new run starts (with the script's delimiter, from the first statement).
    if (!proc.FParser && proc.FCurrentStatementIdx <= 0) proc.Init();
    return proc.DoStep();
}

void TDAScript::BreakExec() {
    FStopFlag = true;
    std::lock_guard lock(FLock);
    if (FProcessor) FProcessor->Break();
}

void TDAScript::ExecuteFile(const std::string& fileName) {
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    ExecuteStream(stream);
}

void TDAScript::ExecuteStream(TStream& stream) {
    const std::int64_t remaining = stream.Size() - stream.Position();
    std::string bytes(remaining > 0 ? static_cast<std::size_t>(remaining) : 0, '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::string text = DecodeText(bytes);
    text.resize(TrimBlanksRight(text).size());
    FScriptTextOverride = std::move(text);
    FUseOverride = true;
    try {
        Execute();
    } catch (...) {
        FUseOverride = false;
        FScriptTextOverride.clear();
        throw;
    }
    FUseOverride = false;
    FScriptTextOverride.clear();
}
