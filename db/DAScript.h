#pragma once
// Scripts: a text of many SQL statements, split into statements and run one by one, with events
// before and after each statement and on each failure.
//
//   TDAScript            the component: SQL text, macros, statement list, events, Execute
//   TDAScriptProcessor   splits and runs, one statement per step (the splitting rules live in
//                        the MySQL processor, MyScriptProcessor.h)
//   TDAStatement(s)      the recorded statement list, built when Statements() is first read
//
// Positions and columns of statements count UTF-16 code units of the script text (held as UTF-8:
// a character outside the Basic Multilingual Plane counts 2); lines and columns are 0-based, a
// line break belonging to the line it ends.
#include "base/Exception.h"
#include "db/DBAccess.h"  // macros, the silent abort EAbort
#include "db/SQLLines.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TStream;
class TParser;
class TDAScript;
class TDAScriptProcessor;

enum TErrorAction { eaAbort, eaFail, eaException, eaContinue };

// Statement kinds recorded in TDAStatement::StatementType.
constexpr int stOrdinary = 0;
constexpr int stDelimiter = 1;            // a DELIMITER command
constexpr int stStoredProgram = 0x8000;   // CREATE FUNCTION / PROCEDURE / TRIGGER

// ---- one recorded statement ----
class TDAStatement {
public:
    bool Omit = false;
    int StatementType = stOrdinary;
    std::int64_t StartPos = 0, EndPos = 0;        // first and last character (UTF-16 unit) in the script text
    std::int64_t StartLine = 0, EndLine = 0;      // lines of those characters
    std::int64_t StartOffset = 0, EndOffset = 0;  // columns of those characters (UTF-16 units)

    // The statement's text read back from the script's lines (joined with CR LF).
    std::string SQL() const;
    TDAScript* Script() const { return FScript; }

private:
    friend class TDAScriptProcessor;
    TDAScript* FScript = nullptr;
};

class TDAStatements {
public:
    int Count() const { return static_cast<int>(FItems.size()); }
    const TDAStatement& operator[](int index) const { return FItems.at(static_cast<std::size_t>(index)); }
    const TDAStatement& Items(int index) const { return (*this)[index]; }
    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }

private:
    friend class TDAScriptProcessor;
    // A deque: a list of a million statements grows without the copies and the spare half of a
    // vector's reallocations.
    std::deque<TDAStatement> FItems;
};

// One statement as the splitter produces it.
struct TSplitStatement {
    std::string Text;
    int StatementType = stOrdinary;
    bool Omit = false;
    std::int64_t StartPos = 0, EndPos = 0;
    std::int64_t StartLine = 0, EndLine = 0;
    std::int64_t StartOffset = 0, EndOffset = 0;
};

using TBeforeStatementExecuteEvent = std::function<void(TDAScriptProcessor* Sender, std::string& SQL, bool& Omit)>;
using TAfterStatementExecuteEvent = std::function<void(TDAScriptProcessor* Sender, const std::string& SQL)>;
using TOnErrorEvent =
    std::function<void(TDAScript* Sender, const std::exception& E, const std::string& SQL, TErrorAction& Action)>;

// ---- the statement processor: one step = one statement, split or taken from the list ----
class TDAScriptProcessor {
public:
    explicit TDAScriptProcessor(TDAScript* owner);
    virtual ~TDAScriptProcessor();

    TDAScript* Script() const { return FOwner; }
    const std::string& CurrDelimiter() const { return FCurrDelimiter; }

protected:
    // Splits the next statement out of FParser; false at the end of the text.
    virtual bool SplitNext(TSplitStatement& st) = 0;
    virtual std::unique_ptr<TParser> CreateParser(std::string text) = 0;
    // Called when a new split starts (new parser).
    virtual void Reset() {}
    // True while the statement list is built: statements are recorded by position, their text
    // is not needed.
    bool StatementsPopulating() const { return FStatementsPopulating; }

    std::unique_ptr<TParser> FParser;
    std::string FCurrDelimiter;

private:
    friend class TDAScript;
    void Init();                  // start of a run: delimiter from the script, no parser yet,
                                  // statements from the list when there is one
    bool DoStep();                // one step under the script's lock; false: nothing ran or stop
    void RunStatement(std::string sql, bool omit);
    void BuildStatements(TDAStatements& list);
    void ReleaseParser();
    void Break();                 // BreakExec: ends the run in progress

    TDAScript* FOwner;
    int FCurrentStatementIdx = -1;      // next statement of the list to run; -1 when none
    bool FStatementsPopulating = false; // building the statement list
    bool FAborted = false;              // the last statement chose eaAbort
    bool FUseList = false;              // this run takes its statements from the list
    bool FBroken = false;               // BreakExec stopped a run that no step has reported yet
};

// ---- the script component ----
class TDAScript {
public:
    TDAScript();
    virtual ~TDAScript();

    TDAScript(const TDAScript&) = delete;
    TDAScript& operator=(const TDAScript&) = delete;

    std::string Name;
    TSQLLines& SQL() { return FSQL; }
    const TSQLLines& SQL() const { return FSQL; }

    std::string Delimiter = ";";   // delimiter in force at the start of every run
    bool NoPreconnect = false;     // when false, Execute connects the connection itself
    bool Debug = false;            // no effect: the command layer has no debug output
    // Batching of several statements into one text is not supported: statements always go one
    // by one (the updater never switches it on).
    bool UseOptimization = false;

    TMacros& Macros() { return *FMacros; }
    TMacro& MacroByName(const std::string& name);  // "Macro %s not found"
    TMacro* FindMacro(const std::string& name);

    // The statement list, built (without a connection) when first read after a change of SQL.
    TDAStatements& Statements();

    void Execute();
    // One step; false when nothing was left to run or the run was told to stop.
    bool ExecuteNext();
    // Tells a run to stop after the current statement (from any thread).
    void BreakExec();
    void ExecuteFile(const std::string& fileName);
    void ExecuteStream(TStream& stream);

    TBeforeStatementExecuteEvent BeforeExecute;
    TAfterStatementExecuteEvent AfterExecute;
    TOnErrorEvent OnError;

    TDAScriptProcessor& Processor();

protected:
    virtual std::unique_ptr<TDAScriptProcessor> CreateProcessor() = 0;
    // Connection work of the concrete script: fails with "Connection is not defined" when there
    // is none; connects when needed; runs one statement's text.
    virtual void CheckConnection() = 0;
    virtual void Preconnect() = 0;
    virtual void ExecuteSQL(const std::string& sql) = 0;

private:
    friend class TDAScriptProcessor;
    friend class TDAStatement;
    void SQLChanged();
    std::string ScriptText() const;  // SQL text with trailing blanks and controls removed
    void EndRun();

    TSQLLines FSQL;
    std::unique_ptr<TMacros> FMacros;
    std::unique_ptr<TDAScriptProcessor> FProcessor;
    std::unique_ptr<TDAStatements> FStatements;
    std::recursive_mutex FLock;       // guards the processor's lexer and positions
    std::atomic<bool> FStopFlag{false};
    std::string FScriptTextOverride;  // ExecuteFile / ExecuteStream text
    bool FUseOverride = false;
};
