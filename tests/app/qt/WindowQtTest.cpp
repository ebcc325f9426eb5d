// What only the Qt build's pixels and Qt's own state can show: the closing question's place, the
// flat tabs, the titles under a real window manager, the log's scroll bar and its lines' pixels.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>
#include <string>

#include "app/WindowFixture.h"
#include "app/uFrmUpdate.h"
#include "support/ManagedDisplay.h"
#include "ui/qt/QtControl.h"

namespace {

QTabWidget* QtOf(TPageControl* c) { return static_cast<QTabWidget*>(QtWidget(c)); }
QAbstractScrollArea* QtOf(TListBox* c) { return static_cast<QAbstractScrollArea*>(QtWidget(c)); }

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
    frm.Show();
    TApplication::ProcessMessages();
    QTabWidget* tabs = QtOf(frm.pctrlUpdater);
    QTabBar* bar = tabs->tabBar();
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
    EXPECT_TRUE(tabs->documentMode());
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
    frm.Show();
    EXPECT_EQ(managedName(QtWidget(&frm)), "TAVISTO Web-Update");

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

// The log's scroll bar follows its lines at the pace of the frames, not per line (a redraw per
// line made each log line cost more than a statement of the run), and a cleared log drops its
// range at once.
TEST_F(WizardWindow, LogScrollBarFollowsTheLinesFrameByFrame) {
    TfrmAutoUpdate frm;
    frm.Show();
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase01, false);
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    TApplication::ProcessMessages();
    QScrollBar* bar = QtOf(frm.ListLog)->verticalScrollBar();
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
    const int visible = QtOf(frm.ListLog)->viewport()->height() / frm.ListLog->ItemHeight();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 300 - visible);
    EXPECT_EQ(frm.ListLog->TopIndex(), 0);
    EXPECT_EQ(frm.ListLog->Line(0), ">> 299");

    frm.AddLog(LogClearMarker);
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_EQ(frm.ListLog->TopIndex(), 0);
    bar->removeEventFilter(&counter);
}

// The log draws each line as text laid out in its item would be drawn, also after a change of
// font (laid-out lines are kept between repaints).
TEST_F(WizardWindow, LogLinesLookLikeTextInTheirItems) {
    TfrmAutoUpdate frm;
    frm.Show();
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase01, false);
    frm.pctrlUpdater->SetTabVisible(frm.TabSheetFase03, true);
    TListBox& log = *frm.ListLog;
    QAbstractScrollArea& view = *QtOf(frm.ListLog);
    auto reference = [&log, &view] {
        QImage image(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(view.palette().color(QPalette::Base));
        QPainter p(&image);
        p.setPen(view.palette().color(QPalette::Text));
        p.setFont(view.font());
        for (int i = 0; i < log.Count(); ++i)
            p.drawText(QRect(2, i * log.ItemHeight(), image.width() - 4, log.ItemHeight()),
                       Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(log.Line(i)));
        return image;
    };
    auto shown = [&view] {
        return view.viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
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
    QFont bigger = view.font();
    bigger.setPointSize(11);
    view.setFont(bigger);
    log.SetItemHeight(18);
    EXPECT_TRUE(shown() == reference());
}

}  // namespace
