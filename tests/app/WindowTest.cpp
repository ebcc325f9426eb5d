// What a person sees of the wizard's window, without servers: page 1 for a missing
// installation, the folder chooser, the activity log, and the grid's icons and badges.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "WizardTestKit.h"
#include "app/uFrmUpdate.h"
#include "host/CorvanExtra.h"
#include "support/ManagedDisplay.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedServer.h"
#include "ui/Application.h"
#include "ui/Dialogs.h"

namespace {

class WizardWindow : public TWizardTest {
protected:
    WizardWindow() : TWizardTest(idCancel) {}
    void SetUp() override {
        HookDialogs();
        // No "Tavisto" on the home drive; servers that refuse at once.
        setenv("HOMEDRIVE", Home.Path().c_str(), 1);
        setenv("TMPDIR", Home.Path().c_str(), 1);
        setenv("TAVISTO_UPDATE_URL_PRIMARY", RefusingURL().c_str(), 1);
        setenv("TAVISTO_UPDATE_URL_FALLBACK", RefusingURL().c_str(), 1);
    }

    TScratchFolder Home;
};

TEST_F(WizardWindow, ShowsTheMissingInstallationOnPageOne) {
    TfrmAutoUpdate frm;
    EXPECT_EQ(frm.Caption(), "TAVISTO Web-Update");
    EXPECT_EQ(frm.minimumSize(), frm.maximumSize());
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowMaximizeButtonHint);

    // Only page 1 can be seen.
    EXPECT_EQ(frm.pctrlUpdater->ActivePage(), frm.TabSheetFase01);
    EXPECT_EQ(frm.pctrlUpdater->VisibleTabCount(), 1);

    // Neither Tavisto on the home drive nor Corvan under /opt: shown in red, with the warning.
    EXPECT_EQ(InstallRoot, "/opt/Corvan/");
    EXPECT_EQ(InstallName, "Corvan");
    EXPECT_EQ(frm.LabelPercorso->Caption(), "/opt/Corvan/");
    EXPECT_EQ(frm.LabelPercorso->FontColor(), clr::Red);
    EXPECT_EQ(frm.LabelStatus->Caption(), txt::InvalidPath);
    EXPECT_TRUE(IsControlVisible(frm.iPathFAIL));
    EXPECT_FALSE(IsControlVisible(frm.iPathOK));
    EXPECT_FALSE(frm.btnAvanti->isEnabled());
    EXPECT_TRUE(frm.btnEsci->isEnabled());
    EXPECT_FALSE(frm.btnFine->isEnabled());
    EXPECT_EQ(frm.Grid->RowCount(), 0);
    EXPECT_TRUE(Errors.empty());
}

// The client area is 494 x 351 and the border of 5 pixels lies around it: the page control fills
// the client area, and the pages are as wide as the page control, so "Fine" keeps its margin.
TEST_F(WizardWindow, PageControlFillsTheClientAreaInsideTheBorder) {
    TfrmAutoUpdate frm;
    EXPECT_EQ(frm.size(), QSize(494 + 2 * 5, 351 + 2 * 5));
    EXPECT_EQ(frm.pctrlUpdater->geometry(), QRect(5, 5, 494, 351));
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    frm.pctrlUpdater->SetActivePage(frm.TabSheetFase03);
    frm.show();
    TApplication::ProcessMessages();
    EXPECT_EQ(frm.TabSheetFase03->width(), 494);
    EXPECT_EQ(frm.Panel1->width(), 494);
    EXPECT_EQ(frm.Panel1->width() - frm.btnFine->geometry().right() - 1, 10);
}

// The closing question stands in the middle of the screen once it has its final size (a long
// text widens the box as it is shown).
TEST_F(WizardWindow, ClosingQuestionIsCentredOnTheScreen) {
    SetOkCancelResponder(nullptr);
    QRect box, screen;
    QTimer::singleShot(0, [&] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown == nullptr) return;
        box = shown->frameGeometry();
        screen = QApplication::primaryScreen()->availableGeometry();
        static_cast<QDialog*>(shown)->reject();
    });
    EXPECT_EQ(AskOkCancel(txt::CloseQuestion), idCancel);
    ASSERT_FALSE(box.isEmpty()) << "no box was shown";
    // Centred to the pixel: an odd difference of sizes leaves half a pixel to one side.
    EXPECT_LE(std::abs(2 * box.x() + box.width() - 2 * screen.x() - screen.width()), 1) << box.x();
    EXPECT_LE(std::abs(2 * box.y() + box.height() - 2 * screen.y() - screen.height()), 1) << box.y();
}

// The page control's tabs are flat buttons: no outline around a tab that is not selected, the
// selected one pressed in (shaded dark above and left, light below and right), and no frame.
TEST_F(WizardWindow, TabsAreFlatButtons) {
    TfrmAutoUpdate frm;
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase02, true);
    frm.show();
    TApplication::ProcessMessages();
    QTabBar* bar = frm.pctrlUpdater->tabBar();
    const QImage shot = bar->grab().toImage();
    const QPalette& pal = bar->palette();
    const QRect pressed = bar->tabRect(0);
    const QRect flat = bar->tabRect(1);
    ASSERT_FALSE(pressed.isEmpty());
    ASSERT_FALSE(flat.isEmpty());
    const int midX = pressed.center().x(), midY = pressed.center().y();
    EXPECT_EQ(shot.pixel(midX, pressed.top()), pal.color(QPalette::Dark).rgb());
    EXPECT_EQ(shot.pixel(pressed.left(), midY), pal.color(QPalette::Dark).rgb());
    EXPECT_EQ(shot.pixel(midX, pressed.bottom()), pal.color(QPalette::Light).rgb());
    EXPECT_EQ(shot.pixel(pressed.right(), midY), pal.color(QPalette::Light).rgb());
    // The flat tab's edges are the window's background; its caption is drawn.
    const QRgb background = pal.color(QPalette::Window).rgb();
    int captionPixels = 0;
    for (int y = flat.top(); y <= flat.bottom(); ++y)
        for (int x = flat.left(); x <= flat.right(); ++x) {
            const bool edge = y == flat.top() || y == flat.bottom() || x == flat.left() || x == flat.right();
            if (edge) {
                ASSERT_EQ(shot.pixel(x, y), background) << "at " << x << "," << y;
            } else {
                captionPixels += shot.pixel(x, y) != background ? 1 : 0;
            }
        }
    EXPECT_GT(captionPixels, 0);
    EXPECT_TRUE(frm.pctrlUpdater->documentMode());
}

// What a person reads in the title bars, under a real window manager: the captions exactly as
// the program gives them, without the application title after them.
TEST_F(WizardWindow, TitlesUnderAWindowManagerAreExact) {
    if (RunUnderWindowManager()) return;
    TApplication::SetTitle(ApplicationTitle);
    auto managedName = [](QWidget* w) {
        QElapsedTimer wait;
        wait.start();
        // Bounded only so that a manager that never takes the window in ends the test.
        while (!IsWindowManaged(w->winId()) && wait.elapsed() < 20000) TApplication::ProcessMessages();
        return WindowNetName(w->winId());
    };
    TfrmAutoUpdate frm;
    frm.show();
    EXPECT_EQ(managedName(&frm), "TAVISTO Web-Update");

    std::string boxName, chooserName;
    QRect boxFrame;
    SetOkCancelResponder(nullptr);
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr) return;
        boxName = managedName(box);
        boxFrame = box->frameGeometry();
        static_cast<QDialog*>(box)->reject();
    });
    AskOkCancel(txt::CloseQuestion);
    EXPECT_EQ(boxName, "Information");
    // Across, the framed box stands in the middle of the screen (down, the title bar the manager
    // adds above it moves it by half its height).
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(2 * boxFrame.x() + boxFrame.width() - 2 * screen.x() - screen.width()), 2) << boxFrame.x();

    QTimer::singleShot(0, [&] {
        QWidget* chooser = QApplication::activeModalWidget();
        if (chooser == nullptr) return;
        chooserName = managedName(chooser);
        static_cast<QDialog*>(chooser)->reject();
    });
    EXPECT_EQ(ChooseFolder(), "");
    EXPECT_EQ(chooserName, "Scegli Directory...");
}

TEST_F(WizardWindow, ControlsCarryTheirCaptionsAndColours) {
    TfrmAutoUpdate frm;
    struct Expect {
        const char* name;
        std::string caption;
        QColor color;
    };
    const std::vector<Expect> labels = {
        {"Label4", "Percorso installazione TAVISTO", clr::Accent},
        {"Label5", "Aziende Attive", clr::Accent},
        {"LabelDownload", "Download package di aggiornameto in corso...", clr::Accent},
        {"LabelInstall", "Applicazione Aggiornamenti in corso...", clr::Accent},
    };
    for (const Expect& e : labels) {
        SCOPED_TRACE(e.name);
        auto* l = frm.findChild<TLabel*>(e.name);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->Caption(), e.caption);
        EXPECT_EQ(l->FontColor(), e.color);
    }
    const std::vector<Expect> buttons = {
        {"btnEsci", "Esci", clr::Red}, {"btnAvanti", "Avanti", clr::Accent}, {"btnFine", "Fine", clr::Green}};
    for (const Expect& e : buttons) {
        SCOPED_TRACE(e.name);
        auto* b = frm.findChild<TFlatButton*>(e.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Caption(), e.caption);
        EXPECT_EQ(b->FontColor(), e.color);
        EXPECT_TRUE(b->font().bold());
    }
    EXPECT_EQ(frm.pctrlUpdater->tabText(0).toStdString(), "Controllo Installazione");
    EXPECT_EQ(frm.pctrlUpdater->tabText(1).toStdString(), "Download Aggiornamento");
    EXPECT_EQ(frm.pctrlUpdater->tabText(2).toStdString(), "Installazione Aggiornameto");
    EXPECT_EQ(frm.Grid->geometry(), QRect(0, 89, 499, 156));
    EXPECT_EQ(frm.btnAvanti->geometry(), QRect(394, 280, 79, 24));
    ASSERT_EQ(frm.Grid->Columns().size(), 4u);
    EXPECT_EQ(frm.Grid->Columns()[0].Title, "NOME AZIENDA");
    EXPECT_EQ(frm.Grid->columnWidth(0), 262);
    EXPECT_EQ(frm.Grid->columnWidth(3), 16);
    EXPECT_FALSE(frm.iPathOK->Picture().isNull());
    EXPECT_FALSE(frm.iLogo->Picture().isNull());
    EXPECT_FALSE(frm.Image1->Picture().isNull());
}

TEST_F(WizardWindow, FolderChooserRerunsThePhaseOnlyWhenAFolderIsChosen) {
    TfrmAutoUpdate frm;
    SetFolderResponder([](const std::string& title) {
        EXPECT_EQ(title, "Scegli Directory...");
        return std::string();
    });
    frm.LabelStatus->SetCaption("untouched");
    frm.iPathFAILClick(frm.iPathFAIL);
    EXPECT_EQ(InstallRoot, "/opt/Corvan/");
    EXPECT_EQ(frm.LabelStatus->Caption(), "untouched");

    // A folder with config.ini but no reachable server: the path turns to the text colour and
    // the status says the update could not be checked.
    const std::string chosen = Home / "Prodotto";
    MakeFolder(chosen);
    WriteFile(chosen + "/config.ini", "[MySQL]\r\nSERVER=127.0.0.1\r\n");
    SetFolderResponder([&](const std::string&) { return chosen; });
    frm.iPathFAILClick(frm.iPathFAIL);
    EXPECT_EQ(InstallRoot, chosen + "/");
    EXPECT_EQ(InstallName, "Prodotto");
    EXPECT_EQ(frm.LabelPercorso->Caption(), chosen + "/");
    EXPECT_EQ(frm.LabelPercorso->FontColor(), clr::WindowText());
    EXPECT_EQ(frm.LabelStatus->Caption(), txt::CannotCheck);
    EXPECT_TRUE(IsControlVisible(frm.iPathFAIL));
    EXPECT_FALSE(frm.btnAvanti->isEnabled());
    EXPECT_EQ(Settings.SERVER, "127.0.0.1");

    // A chosen root keeps one delimiter and has no name.
    SetFolderResponder([](const std::string&) { return std::string("/"); });
    frm.iPathFAILClick(frm.iPathFAIL);
    EXPECT_EQ(InstallRoot, "/");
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

// The log's scroll bar follows its lines at the pace of the frames, not per line (a redraw per
// line made each log line cost more than a statement of the run), and a cleared log drops its
// range at once.
TEST_F(WizardWindow, LogScrollBarFollowsTheLinesFrameByFrame) {
    TfrmAutoUpdate frm;
    frm.show();
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase01, false);
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    TApplication::ProcessMessages();
    QScrollBar* bar = frm.ListLog->verticalScrollBar();
    struct TPaintCounter : QObject {
        int Paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++Paints;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);

    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 300; ++i) frm.AddLog(std::to_string(i));
    const qint64 elapsedMs = burst.elapsed();
    EXPECT_LE(counter.Paints, elapsedMs / TFrameLimiter::FrameMs + 3) << "over " << elapsedMs << " ms";

    // One frame later the range counts every line.
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 5 * TFrameLimiter::FrameMs) TApplication::ProcessMessages();
    const int visible = frm.ListLog->viewport()->height() / frm.ListLog->ItemHeight();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 300 - visible);
    EXPECT_EQ(frm.ListLog->TopIndex(), 0);
    EXPECT_EQ(frm.ListLog->Line(0), ">> 299");

    frm.AddLog(LogClearMarker);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(frm.ListLog->TopIndex(), 0);
    bar->removeEventFilter(&counter);
}

// What the log and the bar hold back for the end of a frame is drawn at once before work that
// processes no messages (a wait for a service, a copy), so that the window does not show an
// older state all through that work.
TEST_F(WizardWindow, HeldBackRepaintsAreDrawnBeforeWorkWithoutMessages) {
    TfrmAutoUpdate frm;
    frm.show();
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
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < 3 * TFrameLimiter::FrameMs) TApplication::ProcessMessages();
    EXPECT_EQ(frm.ListLog->Paints(), logPaints + 1);
    EXPECT_EQ(frm.pBarScript->Paints(), barPaints + 1);
}

// The log draws each line as text laid out in its item would be drawn, also after a change of
// font (laid-out lines are kept between repaints).
TEST_F(WizardWindow, LogLinesLookLikeTextInTheirItems) {
    TfrmAutoUpdate frm;
    frm.show();
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase01, false);
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    TListBox& log = *frm.ListLog;
    auto reference = [&log] {
        QImage image(log.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(log.palette().color(QPalette::Base));
        QPainter p(&image);
        p.setPen(log.palette().color(QPalette::Text));
        p.setFont(log.font());
        for (int i = 0; i < log.Count(); ++i)
            p.drawText(QRect(2, i * log.ItemHeight(), image.width() - 4, log.ItemHeight()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(log.Line(i)));
        return image;
    };
    auto shown = [&log] {
        return log.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    // Logged statements may span lines and hold tabs; other control characters pass as they are.
    static const std::string wide(300, 'W');
    const char* const lines[] = {
        "Begin Apply Update For KDF00101", "", "Citt\u00E0: perch\u00E9 s\u00EC", "UPDATE x\r\nSET a = 1;\tb\nc",
        "a\x01" "b", "b\u2028" "c", "c\u009C" "d", "d\u2029" "e", "e\v\f" "f", wide.c_str(),
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        frm.AddLog(LogClearMarker);
        frm.AddLog("Launch Script db = 2001.dbqz");
        frm.AddLog(line);
        EXPECT_TRUE(shown() == reference());
    }
    QFont bigger = log.font();
    bigger.setPointSize(11);
    log.setFont(bigger);
    log.SetItemHeight(18);
    EXPECT_TRUE(shown() == reference());
}

TEST_F(WizardWindow, GridShowsStatusIconsAndTriggerBadges) {
    TfrmAutoUpdate frm;
    frm.resize(frm.size());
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
    for (const Row& r : rows) AppendCompany(frm.TabMem, frm.TabMemFields(), {r.name, "KDF0000", "1.0", r.vid, r.trig, r.trin});
    frm.pctrlUpdater->SetActivePage(frm.TabSheetFase01);
    frm.show();
    ASSERT_EQ(frm.Grid->RowCount(), static_cast<int>(rows.size()));
    const QImage shot = frm.Grid->Snapshot();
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
