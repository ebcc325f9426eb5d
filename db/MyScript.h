#pragma once
// TMyScript: a script of MySQL statements run one by one over a TMyConnection, split by the
// MySQL client's conventions (MyScriptProcessor.h). The macros of the script are read with the
// MySQL lexer.
//
//   TMyScript script;
//   script.Connection = &connection;
//   script.SQL().LoadFromFile(path);
//   script.MacroByName("DatabaseName").SetValue(schema);
//   script.OnError = ...;              // choose eaContinue to go on after failures
//   progressMax = script.Statements().Count();
//   script.Execute();
#include "db/DAScript.h"

#include <memory>

class TMyConnection;
class TMySQLCommand;

class TMyScript : public TDAScript {
public:
    TMyScript();
    ~TMyScript() override;

    // The connection the statements run on. (Statements always run through the script's own
    // command; running them through a query dataset is not offered.)
    TMyConnection* Connection = nullptr;

protected:
    std::unique_ptr<TDAScriptProcessor> CreateProcessor() override;
    void CheckConnection() override;
    void Preconnect() override;
    void ExecuteSQL(const std::string& sql) override;

private:
    std::unique_ptr<TMySQLCommand> FCommand;  // the script's own command, made at first use
};
