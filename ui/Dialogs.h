#pragma once
// Modal boxes of the wizard: the information box with OK and Cancel, and the folder chooser.
// Both can be answered by a test through a responder instead of a person.
#include <functional>
#include <string>

#include "host/CorvanExtra.h"  // idOK, idCancel and the hooks

// The standard information box, title "Information", buttons OK and Cancel, centred on the
// screen. Returns idOK or idCancel (closing the box counts as Cancel).
int MessageBoxOkCancel(const std::string& text);

// The folder chooser with the given title; only folders of the file system can be chosen.
// Returns the chosen folder, or an empty text when the user cancels.
std::string SelectFolder(const std::string& title);

// Test hooks: while set, the boxes are not shown; the responder is asked instead.
using TOkCancelResponder = std::function<int(const std::string& text)>;
using TFolderResponder = std::function<std::string(const std::string& title)>;
void SetOkCancelResponder(TOkCancelResponder responder);
void SetFolderResponder(TFolderResponder responder);

// Makes host/'s AskOkCancel and BrowseForFolder reach the user through these boxes, and lets
// the database scripts' "show and go on" errors reach the standard error box.
void InstallHostDialogs();
