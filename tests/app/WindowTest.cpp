// What a person sees of the wizard's window, without servers: page 1 for a missing
// installation, the folder chooser, the activity log, and the grid's icons and badges. Only the
// window layer's own interface is used here, so these run with every toolkit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "WindowFixture.h"
#include "app/uFrmUpdate.h"
#include "support/ScriptedServer.h"

namespace {

// Lets the message loop run for a while (timers of held-back repaints fire in it).
void ProcessMessagesFor(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) TApplication::ProcessMessages();
}

TEST_F(WizardWindow, ShowsTheMissingInstallationOnPageOne) {
    TfrmAutoUpdate frm;
    EXPECT_EQ(frm.Caption(), "TAVISTO Web-Update");
    EXPECT_TRUE(frm.FixedSize());

    // Only page 1 can be seen.
    EXPECT_EQ(frm.pctrlUpdater->ActivePage(), frm.TabSheetFase01);
    EXPECT_EQ(frm.pctrlUpdater->VisibleTabCount(), 1);

    // Neither Tavisto on the home drive nor Corvan under the program folders: shown in red, with
    // the warning.
    EXPECT_EQ(InstallRoot, ProgramFilesFolder() + "Corvan" + kDelim);
    EXPECT_EQ(InstallName, "Corvan");
    EXPECT_EQ(frm.LabelPercorso->Caption(), InstallRoot);
    EXPECT_EQ(frm.LabelPercorso->FontColor(), clr::Red);
    EXPECT_EQ(frm.LabelStatus->Caption(), txt::InvalidPath);
    EXPECT_TRUE(frm.iPathFAIL->Visible());
    EXPECT_FALSE(frm.iPathOK->Visible());
    EXPECT_FALSE(frm.btnAvanti->Enabled());
    EXPECT_TRUE(frm.btnEsci->Enabled());
    EXPECT_FALSE(frm.btnFine->Enabled());
    EXPECT_EQ(frm.Grid->RowCount(), 0);
    EXPECT_TRUE(Errors.empty());
}

// The client area is 494 x 351 and the border of 5 pixels lies around it: the page control fills
// the client area, and the pages are as wide as the page control, so "Fine" keeps its margin.
TEST_F(WizardWindow, PageControlFillsTheClientAreaInsideTheBorder) {
    TfrmAutoUpdate frm;
    EXPECT_EQ(frm.Width(), 494 + 2 * 5);
    EXPECT_EQ(frm.Height(), 351 + 2 * 5);
    EXPECT_EQ(frm.pctrlUpdater->BoundsRect(), Bounds(5, 5, 494, 351));
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    frm.pctrlUpdater->SetActivePage(frm.TabSheetFase03);
    frm.Show();
    TApplication::ProcessMessages();
    EXPECT_EQ(frm.TabSheetFase03->Width(), 494);
    EXPECT_EQ(frm.Panel1->Width(), 494);
    EXPECT_EQ(frm.Panel1->Width() - frm.btnFine->BoundsRect().Right, 10);
}

// Page 3 is laid out from its edges: from the top a spacer of 10, the heading (16), a bar (3) and
// a spacer of 10; from the bottom the strip with "Fine" (35), the green bar (3) and the scripts'
// bar (16); the log fills what is left, across the whole page.
TEST_F(WizardWindow, PageThreeStacksItsControlsFromTheEdges) {
    TfrmAutoUpdate frm;
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    frm.pctrlUpdater->SetActivePage(frm.TabSheetFase03);
    frm.Show();
    TApplication::ProcessMessages();
    const int width = frm.TabSheetFase03->Client()->Width();
    const int height = frm.TabSheetFase03->Client()->Height();
    ASSERT_GT(height, 200);
    EXPECT_EQ(frm.LabelInstall->BoundsRect(), Bounds(0, 10, width, 16));
    EXPECT_EQ(frm.Shape4->BoundsRect(), Bounds(0, 26, width, 3));
    EXPECT_EQ(frm.Panel1->BoundsRect(), Bounds(0, height - 35, width, 35));
    EXPECT_EQ(frm.Shape5->BoundsRect(), Bounds(0, height - 38, width, 3));
    EXPECT_EQ(frm.pBarScript->BoundsRect(), Bounds(0, height - 54, width, 16));
    EXPECT_EQ(frm.ListLog->BoundsRect(), Bounds(0, 39, width, height - 54 - 39));
    // Page 2's bar runs along the page's bottom edge.
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase02, true);
    frm.pctrlUpdater->SetActivePage(frm.TabSheetFase02);
    TApplication::ProcessMessages();
    const TPanel* page2 = frm.TabSheetFase02->Client();
    EXPECT_EQ(frm.pBar->BoundsRect(), Bounds(0, page2->Height() - 17, page2->Width(), 17));
}

TEST_F(WizardWindow, ControlsCarryTheirCaptionsAndColours) {
    TfrmAutoUpdate frm;
    struct Expect {
        const char* name;
        std::string caption;
        TColor color;
    };
    const std::vector<Expect> labels = {
        {"Label4", "Percorso installazione TAVISTO", clr::Accent},
        {"Label5", "Aziende Attive", clr::Accent},
        {"LabelDownload", "Download package di aggiornameto in corso...", clr::Accent},
        {"LabelInstall", "Applicazione Aggiornamenti in corso...", clr::Accent},
    };
    for (const Expect& e : labels) {
        SCOPED_TRACE(e.name);
        auto* l = frm.FindChild<TLabel>(e.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Caption(), e.caption);
        EXPECT_EQ(l->FontColor(), e.color);
    }
    const std::vector<Expect> buttons = {
        {"btnEsci", "Esci", clr::Red}, {"btnAvanti", "Avanti", clr::Accent}, {"btnFine", "Fine", clr::Green}};
    for (const Expect& e : buttons) {
        SCOPED_TRACE(e.name);
        auto* b = frm.FindChild<TFlatButton>(e.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Caption(), e.caption);
        EXPECT_EQ(b->FontColor(), e.color);
        EXPECT_TRUE(b->Bold());
    }
    EXPECT_EQ(frm.pctrlUpdater->Page(0)->Caption(), "Controllo Installazione");
    EXPECT_EQ(frm.pctrlUpdater->Page(1)->Caption(), "Download Aggiornamento");
    EXPECT_EQ(frm.pctrlUpdater->Page(2)->Caption(), "Installazione Aggiornameto");
    EXPECT_EQ(frm.Grid->BoundsRect(), Bounds(0, 89, 499, 156));
    EXPECT_EQ(frm.btnAvanti->BoundsRect(), Bounds(394, 280, 79, 24));
    ASSERT_EQ(frm.Grid->Columns().size(), 4u);
    EXPECT_EQ(frm.Grid->Columns()[0].Title, "NOME AZIENDA");
    EXPECT_EQ(frm.Grid->ColumnWidth(0), 262);
    EXPECT_EQ(frm.Grid->ColumnWidth(3), 16);
    EXPECT_FALSE(frm.iPathOK->Picture().Empty());
    EXPECT_FALSE(frm.iLogo->Picture().Empty());
    EXPECT_FALSE(frm.Image1->Picture().Empty());
}

TEST_F(WizardWindow, FolderChooserRerunsThePhaseOnlyWhenAFolderIsChosen) {
    TfrmAutoUpdate frm;
    SetFolderResponder([](const std::string& title) {
        EXPECT_EQ(title, "Scegli Directory...");
        return std::string();
    });
    frm.LabelStatus->SetCaption("untouched");
    frm.iPathFAILClick(frm.iPathFAIL);
    EXPECT_EQ(InstallRoot, ProgramFilesFolder() + "Corvan" + kDelim);
    EXPECT_EQ(frm.LabelStatus->Caption(), "untouched");

    // A folder with config.ini but no reachable server: the path turns to the text colour and
    // the status says the update could not be checked.
    const std::string chosen = Home / "Prodotto";
    MakeFolder(chosen);
    WriteFile(chosen + "/config.ini", "[MySQL]\r\nSERVER=127.0.0.1\r\n");
    SetFolderResponder([&](const std::string&) { return chosen; });
    frm.iPathFAILClick(frm.iPathFAIL);
    EXPECT_EQ(InstallRoot, chosen + kDelim);
    EXPECT_EQ(InstallName, "Prodotto");
    EXPECT_EQ(frm.LabelPercorso->Caption(), chosen + kDelim);
    EXPECT_EQ(frm.LabelPercorso->FontColor(), clr::WindowText());
    EXPECT_EQ(frm.LabelStatus->Caption(), txt::CannotCheck);
    EXPECT_TRUE(frm.iPathFAIL->Visible());
    EXPECT_FALSE(frm.btnAvanti->Enabled());
    EXPECT_EQ(Settings.SERVER, "127.0.0.1");

    // A chosen root keeps one delimiter and has no name.
#ifdef _WIN32
    const std::string root = "C:\\";
#else
    const std::string root = "/";
#endif
    SetFolderResponder([&](const std::string&) { return root; });
    frm.iPathFAILClick(frm.iPathFAIL);
    EXPECT_EQ(InstallRoot, root);
    EXPECT_EQ(InstallName, "");
}

TEST_F(WizardWindow, AddLogPutsTheNewestLineFirst) {
    TfrmAutoUpdate frm;
    frm.AddLog("a");
    frm.AddLog("b");
    frm.AddLog("c");
    frm.AddLog("");
    EXPECT_EQ(frm.ListLog->Lines(), (std::vector<std::string>{">> ", ">> c", ">> b", ">> a"}));
    frm.AddLog(LogClearMarker);
    EXPECT_EQ(frm.ListLog->Count(), 0);
    // Only the one-character text of code 0 clears.
    frm.AddLog(std::string("\0x", 2));
    EXPECT_EQ(frm.ListLog->Count(), 1);
}

// A manifest without end (a broken or hostile server) is no manifest: the check fails as for a
// server that cannot be reached, and the body is not read to its end into memory.
TEST_F(WizardWindow, AManifestWithoutEndFailsTheCheck) {
    constexpr std::int64_t kServerLimit = std::int64_t{64} << 20;
    std::atomic<std::int64_t> sent{0};
    ScriptedServer server([&](ScriptedConnection& c) {
        if (c.ReadRequest().empty()) return;
        if (!c.Send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n\r\nVE|1710\r\n")) return;
        const std::string filler(64 * 1024, 'x');
        while (sent < kServerLimit && c.Send(filler)) sent += static_cast<std::int64_t>(filler.size());
        c.Close();
    });
    TfrmAutoUpdate frm;
    UpdateVID = "0900";
    EXPECT_FALSE(frm.CheckRemoteManifest(server.Url("/tvupdate/")));
    EXPECT_EQ(frm.LabelStatus->Caption(), txt::CannotCheck);
    EXPECT_EQ(UpdateVID, "0900");
    server.WaitIdle();
    EXPECT_LT(sent, kServerLimit);
}

// What the log and the bar hold back for the end of a frame is drawn at once before work that
// processes no messages (a wait for a service, a copy), so that the window does not show an
// older state all through that work.
TEST_F(WizardWindow, HeldBackRepaintsAreDrawnBeforeWorkWithoutMessages) {
    TfrmAutoUpdate frm;
    frm.Show();
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase01, false);
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    TApplication::ProcessMessages();
    // A change within a frame of the last repaint is held back (tried again should the machine
    // be too slow to make two changes within one frame).
    int logPaints = 0, barPaints = 0;
    for (int attempt = 0; attempt < 50; ++attempt) {
        frm.AddLog("Stop Listening...");
        frm.pBarScript->StepBy(1);
        logPaints = frm.ListLog->Paints();
        barPaints = frm.pBarScript->Paints();
        frm.AddLog("Stop Dispatcher...");
        frm.pBarScript->StepBy(1);
        if (frm.ListLog->Paints() == logPaints && frm.pBarScript->Paints() == barPaints) break;
    }
    ASSERT_EQ(frm.ListLog->Paints(), logPaints);
    ASSERT_EQ(frm.pBarScript->Paints(), barPaints);

    TApplication::PaintPending();
    EXPECT_EQ(frm.ListLog->Paints(), logPaints + 1);
    EXPECT_EQ(frm.pBarScript->Paints(), barPaints + 1);
    // Nothing is left for the end of the frame.
    ProcessMessagesFor(3 * TFrameLimiter::FrameMs);
    EXPECT_EQ(frm.ListLog->Paints(), logPaints + 1);
    EXPECT_EQ(frm.pBarScript->Paints(), barPaints + 1);
}

TEST_F(WizardWindow, GridShowsStatusIconsAndTriggerBadges) {
    TfrmAutoUpdate frm;
    UpdateVID = "100";
    struct Row {
        const char* name;
        const char* vid;
        bool trig, trin;
        TCellMark icon;
        TCellMark badge;
    };
    const std::vector<Row> rows = {
        {"Behind, both triggers", "0999", true, true, TCellMark::Alert, TCellMark::RedBadge},
        {"Equal, client trigger", "100", false, true, TCellMark::Check, TCellMark::NavyBadge},
        {"99 sorts after 100", "99", false, false, TCellMark::Check, TCellMark::None},
        {"Behind, server trigger", "10", true, false, TCellMark::Alert, TCellMark::RedBadge},
    };
    frm.TabMem.Close();
    frm.TabMem.Open();
    for (const Row& r : rows) {
        frm.TabMem.Append();
        frm.TabMemDTNAME->SetAsString(r.name);
        frm.TabMemDTDATA->SetAsString("KDF0000");
        frm.TabMemDTVERS->SetAsString("1.0");
        frm.TabMemDTVID->SetAsString(r.vid);
        frm.TabMemDTTRIG->SetAsBoolean(r.trig);
        frm.TabMemDTTRIN->SetAsBoolean(r.trin);
        frm.TabMem.Post();
    }
    frm.pctrlUpdater->SetActivePage(frm.TabSheetFase01);
    frm.Show();
    ASSERT_EQ(frm.Grid->RowCount(), static_cast<int>(rows.size()));
    const TSnapshot shot = frm.Grid->Snapshot();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(frm.Grid->CellText(i, 0), rows[i].name);
        EXPECT_EQ(frm.Grid->CellText(i, 2), rows[i].vid);
        EXPECT_EQ(IconIn(shot, frm.Grid->CellRect(i, 3)), rows[i].icon);
        EXPECT_EQ(BadgeIn(shot, frm.Grid->CellRect(i, 2)), rows[i].badge);
    }
    // Drawing reads each row through the table's cursor and puts the cursor back.
    EXPECT_EQ(frm.TabMem.RecNo(), static_cast<int>(rows.size()));
    // A closed table draws nothing more.
    frm.TabMem.Close();
    EXPECT_EQ(frm.Grid->RowCount(), 0);
}

}  // namespace
