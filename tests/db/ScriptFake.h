#pragma once
// A script whose "connection" records the statements it is given and fails those that hold a
// chosen text, for the splitting and event rules that need no server.
#include "base/Exception.h"
#include "base/Stream.h"
#include "db/CRParser.h"
#include "db/DAScript.h"
#include "db/DBAccess.h"
#include "db/MyParser.h"
#include "db/MyScriptProcessor.h"

#include <string>
#include <vector>

TAV_DECLARE_EXCEPTION(EFakeServerError, Exception);

class TRecordingScript : public TDAScript {
public:
    TRecordingScript() { Macros().SetParserClass<TMyParser>(); }

    bool HasConnection = true;
    std::string FailOn;             // statements containing this text fail
    std::vector<std::string> Sent;  // statements given to the connection, in order
    int Connects = 0;

protected:
    std::unique_ptr<TDAScriptProcessor> CreateProcessor() override {
        return std::make_unique<TMyScriptProcessor>(this);
    }
    void CheckConnection() override {
        if (!HasConnection) throw Exception("Connection is not defined");
    }
    void Preconnect() override { ++Connects; }
    void ExecuteSQL(const std::string& sql) override {
        Sent.push_back(sql);
        if (!FailOn.empty() && sql.find(FailOn) != std::string::npos)
            throw EFakeServerError("fake failure: " + sql);
    }
};
