// Running a script: events, error actions, macros, stop and restart, without a server (a
// recording connection that fails chosen statements). The real server: ScriptServer.cpp.
#include "ScriptFake.h"
#include "base/ApplicationException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Collects what the events report.
struct TEventLog {
    std::vector<std::string> Before, After, Errors;
    std::vector<TErrorAction> ActionsSeen;
    void Attach(TDAScript& s, TErrorAction answer, bool withOnError = true) {
        s.BeforeExecute = [this](TDAScriptProcessor*, std::string& sql, bool&) { Before.push_back(sql); };
        s.AfterExecute = [this](TDAScriptProcessor*, const std::string& sql) { After.push_back(sql); };
        if (withOnError)
            s.OnError = [this, answer, &s](TDAScript* sender, const std::exception& e, const std::string& sql,
                                           TErrorAction& action) {
                EXPECT_EQ(sender, &s);
                ActionsSeen.push_back(action);
                Errors.push_back(std::string(e.what()) + " | " + sql);
                action = answer;
            };
    }
};

// Replaces the process-wide handler for the life of a test.
struct TCaptureHandler {
    std::vector<std::string> Shown;
    TCaptureHandler() {
        SetApplicationExceptionHandler([this](const std::exception& e) { Shown.push_back(e.what()); });
    }
    ~TCaptureHandler() { SetApplicationExceptionHandler(nullptr); }
};

const char* const kThree = "INSERT 1;\r\n  INSERT bad  ;\r\nINSERT 3";

TEST(ScriptEvents, ErrorActions) {
    struct Case {
        TErrorAction Answer;
        bool Throws;
        std::vector<std::string> Sent, After;
        int Shown;
    };
    const Case cases[] = {
        {eaContinue, false, {"INSERT 1", "INSERT bad  ", "INSERT 3"}, {"INSERT 1", "INSERT bad  ", "INSERT 3"}, 0},
        {eaException, false, {"INSERT 1", "INSERT bad  ", "INSERT 3"}, {"INSERT 1", "INSERT bad  ", "INSERT 3"}, 1},
        {eaAbort, false, {"INSERT 1", "INSERT bad  "}, {"INSERT 1", "INSERT bad  "}, 0},
        {eaFail, true, {"INSERT 1", "INSERT bad  "}, {"INSERT 1"}, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.Answer);
        TCaptureHandler handler;
        TRecordingScript script;
        TEventLog log;
        log.Attach(script, tc.Answer);
        script.FailOn = "bad";
        script.SQL().SetText(kThree);
        if (tc.Throws)
            EXPECT_THROW(script.Execute(), EFakeServerError);
        else
            EXPECT_NO_THROW(script.Execute());
        EXPECT_EQ(script.Sent, tc.Sent);
        EXPECT_EQ(log.After, tc.After);
        // OnError gets the script, the error, the statement trimmed, and eaException to start with.
        ASSERT_EQ(log.Errors.size(), 1u);
        EXPECT_EQ(log.Errors[0], "fake failure: INSERT bad   | INSERT bad");
        EXPECT_EQ(log.ActionsSeen, std::vector<TErrorAction>{eaException});
        EXPECT_EQ(static_cast<int>(handler.Shown.size()), tc.Shown);
    }
}

// No OnError handler: every failure goes to the application's handler and the run goes on.
TEST(ScriptEvents, DefaultActionShowsAndContinues) {
    TCaptureHandler handler;
    TRecordingScript script;
    script.FailOn = "bad";
    script.SQL().SetText("bad 1; ok 2; bad 3");
    script.Execute();
    EXPECT_EQ(script.Sent.size(), 3u);
    EXPECT_EQ(handler.Shown, (std::vector<std::string>{"fake failure: bad 1", "fake failure: bad 3"}));
}

// As the updater drives it: the progress maximum is Statements.Count, AfterExecute moves it one
// step per sent statement, failed ones included; DELIMITER commands are counted but not sent.
TEST(ScriptEvents, ProgressCountsFollowAfterExecute) {
    TRecordingScript script;
    TEventLog log;
    log.Attach(script, eaContinue);
    script.FailOn = "bad";
    script.SQL().SetText(
        "INSERT 1;\nDELIMITER $$\nCREATE TRIGGER x BEGIN bad; END$$\nDELIMITER ;\nINSERT 2;");
    const int max = script.Statements().Count();
    EXPECT_EQ(max, 5);
    int omitted = 0;
    for (const auto& st : script.Statements()) omitted += st.Omit;
    script.Execute();
    EXPECT_EQ(log.Before.size(), 5u);  // omitted statements pass BeforeExecute too
    EXPECT_EQ(static_cast<int>(log.After.size()), max - omitted);
    EXPECT_EQ(script.Sent, (std::vector<std::string>{"INSERT 1", "CREATE TRIGGER x BEGIN bad; END", "INSERT 2"}));
    EXPECT_EQ(log.Errors.size(), 1u);

    // A second run of the same list runs everything again.
    script.Execute();
    EXPECT_EQ(script.Sent.size(), 6u);
    EXPECT_EQ(log.After.size(), 6u);
}

TEST(ScriptEvents, BeforeExecuteCanRewriteOrOmit) {
    TRecordingScript script;
    std::vector<std::string> after;
    script.BeforeExecute = [](TDAScriptProcessor* sender, std::string& sql, bool& omit) {
        EXPECT_NE(sender, nullptr);
        if (sql == "SKIP") omit = true;
        if (sql == "OLD") sql = "NEW";
    };
    script.AfterExecute = [&](TDAScriptProcessor*, const std::string& sql) { after.push_back(sql); };
    script.SQL().SetText("A; SKIP; OLD");
    script.Execute();
    EXPECT_EQ(script.Sent, (std::vector<std::string>{"A", "NEW"}));
    EXPECT_EQ(after, (std::vector<std::string>{"A", "NEW"}));
}

TEST(ScriptEvents, Macros) {
    TRecordingScript script;
    script.SQL().SetText(
        "USE &DatabaseName;\n"
        "INSERT INTO &DatabaseName.t VALUES ('&DatabaseName'); -- &DatabaseName\n"
        "SELECT &databasename");
    ASSERT_EQ(script.Macros().Count(), 1);
    // A value with the delimiter in it is inserted verbatim and splits nothing.
    script.MacroByName("DATABASENAME").SetValue("kdf;x");
    EXPECT_EQ(script.Statements().Count(), 3);
    script.Execute();
    EXPECT_EQ(script.Sent, (std::vector<std::string>{
                               "USE kdf;x",
                               "INSERT INTO kdf;x.t VALUES ('&DatabaseName')",
                               "-- &DatabaseName\r\nSELECT kdf;x",
                           }));

    // Clear + load leave the macro empty again; a script without it has no such macro.
    script.SQL().Clear();
    EXPECT_EQ(script.Macros().Count(), 0);
    script.SQL().SetText("SELECT 1");
    EXPECT_EQ(script.FindMacro("DatabaseName"), nullptr);
    try {
        script.MacroByName("DatabaseName");
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Macro DatabaseName not found");
    }

    // With "&" in the text, an unknown character fails the change of SQL itself; the list of
    // the text before is gone all the same.
    EXPECT_EQ(script.Statements().Count(), 1);
    EXPECT_THROW(script.SQL().SetText("SELECT &a;\x0C SELECT 2"), EParserError);
    EXPECT_THROW(script.Statements(), EParserError);
}

TEST(ScriptEvents, ConnectionRules) {
    TRecordingScript script;
    script.SQL().SetText("SELECT 1");
    script.HasConnection = false;
    try {
        script.Execute();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Connection is not defined");
    }
    // The statement list needs no connection.
    EXPECT_EQ(script.Statements().Count(), 1);
    EXPECT_TRUE(script.Sent.empty());

    script.HasConnection = true;
    script.Execute();
    EXPECT_EQ(script.Connects, 1);
    script.NoPreconnect = true;
    script.Execute();
    EXPECT_EQ(script.Connects, 1);
    EXPECT_EQ(script.Sent.size(), 2u);
}

// An unknown character met while splitting during the run: what came before has run, OnError
// is not raised, the exception leaves Execute.
TEST(ScriptEvents, LexerErrorDuringRun) {
    TRecordingScript script;
    TEventLog log;
    log.Attach(script, eaContinue);
    script.SQL().SetText("SELECT 1; SELECT \x02; SELECT 3");
    EXPECT_THROW(script.Execute(), EParserError);
    EXPECT_EQ(script.Sent, std::vector<std::string>{"SELECT 1"});
    EXPECT_TRUE(log.Errors.empty());
}

TEST(ScriptEvents, SilentAbortPassesThrough) {
    TRecordingScript script;
    TEventLog log;
    log.Attach(script, eaContinue);
    script.BeforeExecute = [](TDAScriptProcessor*, std::string& sql, bool&) {
        if (sql == "2") throw EAbort("Operation aborted");
    };
    script.SQL().SetText("1;2;3");
    EXPECT_THROW(script.Execute(), EAbort);
    EXPECT_EQ(script.Sent, std::vector<std::string>{"1"});
    EXPECT_TRUE(log.Errors.empty());
}

TEST(ScriptEvents, BreakExecStopsAfterTheCurrentStatement) {
    for (bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        TRecordingScript script;
        script.SQL().SetText("1;2;3;4");
        if (withList) {
            EXPECT_EQ(script.Statements().Count(), 4);
        }
        script.AfterExecute = [&](TDAScriptProcessor*, const std::string& sql) {
            if (sql == "2") script.BreakExec();
        };
        script.Execute();
        EXPECT_EQ(script.Sent, (std::vector<std::string>{"1", "2"}));
        // The next run starts from the beginning again.
        script.AfterExecute = nullptr;
        script.Execute();
        EXPECT_EQ(script.Sent.size(), 6u);
        EXPECT_EQ(script.Sent.back(), "4");
    }
}

// BreakExec from another thread may land between two steps, after the lexer of the run was
// released: the run must stop there, not split the text again from its start.
TEST(ScriptEvents, BreakExecFromAnotherThreadNeverRestartsTheRun) {
    std::string text;
    for (int i = 1; i <= 200; ++i) text += std::to_string(i) + ";";
    for (int round = 0; round < 2000; ++round) {
        TRecordingScript script;
        script.SQL().SetText(text);
        std::atomic<bool> started{false};
        script.AfterExecute = [&](TDAScriptProcessor*, const std::string&) { started = true; };
        std::thread breaker([&] {
            while (!started) std::this_thread::yield();
            script.BreakExec();
        });
        script.Execute();
        breaker.join();
        ASSERT_FALSE(script.Sent.empty());
        for (std::size_t i = 0; i < script.Sent.size(); ++i)
            ASSERT_EQ(script.Sent[i], std::to_string(i + 1)) << "round " << round;
    }
}

TEST(ScriptEvents, ExecuteNextStepByStep) {
    for (bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        TRecordingScript script;
        script.SQL().SetText("DELIMITER $$\n1;1$$\nDELIMITER ;\n2;");
        if (withList) {
            EXPECT_EQ(script.Statements().Count(), 4);
        }
        int steps = 0;
        while (script.ExecuteNext()) ++steps;
        EXPECT_EQ(steps, 4);
        EXPECT_EQ(script.Sent, (std::vector<std::string>{"1;1", "2"}));
    }
}

// Stepping with ExecuteNext: after BreakExec the next call reports the stop and runs nothing;
// the call after it starts a new run. Nothing runs twice within one run.
TEST(ScriptEvents, ExecuteNextAfterBreakExec) {
    for (bool withList : {false, true}) {
        SCOPED_TRACE(withList);
        TRecordingScript script;
        script.SQL().SetText("1;2;3");
        if (withList) {
            EXPECT_EQ(script.Statements().Count(), 3);
        }
        EXPECT_TRUE(script.ExecuteNext());
        script.BreakExec();
        EXPECT_FALSE(script.ExecuteNext());
        EXPECT_EQ(script.Sent, std::vector<std::string>{"1"});
        while (script.ExecuteNext()) {
        }
        EXPECT_EQ(script.Sent, (std::vector<std::string>{"1", "1", "2", "3"}));
        // A stop asked for inside a step is reported by that step alone.
        script.Sent.clear();
        script.AfterExecute = [&](TDAScriptProcessor*, const std::string& sql) {
            if (sql == "2") script.BreakExec();
        };
        EXPECT_TRUE(script.ExecuteNext());
        EXPECT_FALSE(script.ExecuteNext());
        script.AfterExecute = nullptr;
        while (script.ExecuteNext()) {
        }
        EXPECT_EQ(script.Sent, (std::vector<std::string>{"1", "2", "1", "2", "3"}));

        // A run of Execute that ended early is over too: a new text steps from its start.
        script.Sent.clear();
        script.FailOn = "2";
        script.OnError = [](TDAScript*, const std::exception&, const std::string&, TErrorAction& a) { a = eaAbort; };
        script.Execute();
        script.SQL().SetText("4;5");
        if (withList) {
            EXPECT_EQ(script.Statements().Count(), 2);
        }
        EXPECT_TRUE(script.ExecuteNext());
        EXPECT_EQ(script.Sent, (std::vector<std::string>{"1", "2", "4"}));
    }
}

// A DELIMITER command changes the delimiter for the rest of one run only.
TEST(ScriptEvents, DelimiterIsRestoredAfterARun) {
    TRecordingScript script;
    script.SQL().SetText("DELIMITER $$\nSELECT 1; SELECT 2$$");
    script.Execute();
    EXPECT_EQ(script.Delimiter, ";");
    script.Execute();
    EXPECT_EQ(script.Sent, (std::vector<std::string>{"SELECT 1; SELECT 2", "SELECT 1; SELECT 2"}));

    // ExecuteFile / ExecuteStream run another text with the script's events and macros.
    TMemoryStream stream;
    const std::string body = "\xEF\xBB\xBFSELECT 'x';\r\nSELECT 2;  \r\n";
    stream.WriteBuffer(body.data(), static_cast<std::int64_t>(body.size()));
    stream.SetPosition(0);
    script.ExecuteStream(stream);
    EXPECT_EQ(script.Sent.size(), 4u);
    EXPECT_EQ(script.Sent[2], "SELECT 'x'");
    EXPECT_EQ(script.Sent[3], "SELECT 2");
    EXPECT_EQ(script.Statements().Count(), 2);  // SQL itself is unchanged
}

}  // namespace
