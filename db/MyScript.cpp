#include "db/MyScript.h"

#include "db/DBAccess.h"
#include "db/MyAccess.h"
#include "db/MyClasses.h"
#include "db/MyParser.h"
#include "db/MyScriptProcessor.h"

TMyScript::TMyScript() { Macros().SetParserClass<TMyParser>(); }

TMyScript::~TMyScript() = default;

std::unique_ptr<TDAScriptProcessor> TMyScript::CreateProcessor() {
    return std::make_unique<TMyScriptProcessor>(this);
}

void TMyScript::CheckConnection() {
    if (!Connection) throw EDatabaseError("Connection is not defined");
}

void TMyScript::Preconnect() { Connection->InternalConnect(); }

// Results of the statement (rows of a SELECT, of a CALL) are read and dropped by the command;
// a failure comes back as EMyError. A connection that was closed meanwhile (a lost server) is
// not reopened here: each statement then fails on its own.
void TMyScript::ExecuteSQL(const std::string& sql) {
    CheckConnection();
    if (!FCommand) FCommand = std::make_unique<TMySQLCommand>();
    FCommand->SetConnection(Connection->GetMySQLConnection());
    FCommand->FComponent = this;
    FCommand->SetSQL(sql);
    FCommand->Execute();
}
