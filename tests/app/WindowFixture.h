#pragma once
// The wizard's window without servers: no installation on the home drive, update servers that
// refuse at once, boxes answered by the test, errors collected instead of shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/WizardTestKit.h"
#include "host/CorvanExtra.h"
#include "support/ScratchFolder.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

// The path delimiter of folders the wizard names.
#ifdef _WIN32
inline const std::string kDelim = "\\";
#else
inline const std::string kDelim = "/";
#endif

class WizardWindow : public ::testing::Test {
protected:
    void SetUp() override {
        TApplication::EnsureInitialized();
        InstallHostDialogs();
        TApplication::ClearTerminated();
        TApplication::SetExceptionSink([this](const std::string& m) { Errors.push_back(m); });
        SetOkCancelResponder([this](const std::string& text) {
            Questions.push_back(text);
            return idCancel;
        });
        // No "Tavisto" on the home drive; servers that refuse at once.
        setenv("HOMEDRIVE", Home.Path().c_str(), 1);
        setenv("TMPDIR", Home.Path().c_str(), 1);
        setenv("TAVISTO_UPDATE_URL_PRIMARY", RefusingURL().c_str(), 1);
        setenv("TAVISTO_UPDATE_URL_FALLBACK", RefusingURL().c_str(), 1);
    }
    void TearDown() override {
        TApplication::SetExceptionSink(nullptr);
        SetOkCancelResponder(nullptr);
        SetFolderResponder(nullptr);
    }

    TScratchFolder Home;
    std::vector<std::string> Errors;
    std::vector<std::string> Questions;
};
