#pragma once
// The wizard's window without servers: no installation on the home drive, update servers that
// refuse at once, boxes answered by the test, errors collected instead of shown.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/WizardTestKit.h"
#include "host/CorvanExtra.h"
#include "platform/Environment.h"
#include "support/ScratchFolder.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

// The path delimiter of folders the wizard names.
inline const std::string kDelim(1, kPathDelimiter);

inline void SetEnv(const char* name, const std::string& value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

class WizardWindow : public TWizardTest {
protected:
    WizardWindow() : TWizardTest(idCancel) {}
    void SetUp() override {
        HookDialogs();
        // No "Tavisto" on the home drive; servers that refuse at once.
        SetEnv("HOMEDRIVE", Home.Path());
        SetEnv("TMPDIR", Home.Path());
        SetEnv("TAVISTO_UPDATE_URL_PRIMARY", RefusingURL());
        SetEnv("TAVISTO_UPDATE_URL_FALLBACK", RefusingURL());
    }

    TScratchFolder Home;
};
