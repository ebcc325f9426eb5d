#pragma once
// Helpers of the wizard's tests: the fixtures' base, what a grid cell shows, loopback addresses
// that refuse. The end-to-end world is in WizardWorld.h.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ui/Picture.h"

// Base of the wizard's test fixtures: the application, and its boxes answered by the test instead
// of a person. Every OK/Cancel question is recorded in Questions and answered with Answer; every
// message of the standard error box is recorded in Errors. TearDown puts the boxes back.
class TWizardTest : public ::testing::Test {
protected:
    void HookDialogs();
    void TearDown() override;

    std::vector<std::string> Errors;
    std::vector<std::string> Questions;
    int Answer;
    explicit TWizardTest(int answer) : Answer(answer) {}
};

// What the icon column or the VID column of a grid row shows.
// Icons: Check (green), Alert (yellow warning), Fail (red cross: not readable / not updated),
// Errors (orange square: updated with failed statements), Same (slate check: already up to date).
enum class TCellMark { None, Check, Alert, Fail, Errors, Same, RedBadge, NavyBadge };
TCellMark IconIn(const TSnapshot& shot, const TRect& cell);
TCellMark BadgeIn(const TSnapshot& shot, const TRect& cell);

// A base URL on 127.0.0.1 whose port nobody listens on: a request is refused at once.
std::string RefusingURL();
