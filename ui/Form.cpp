/*
 * Builds the fixed-size Qt window that the wizard's pages sit on. The constructor sets the white
 * background and sizes the frame to the client area plus the border width on every side.
 * ClientRect takes that border back off, and CenterOnScreen places the window on the primary
 * screen. Closing is always accepted.
 */
#include "ui/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

TForm::TForm(const std::string& name, const std::string& caption, int clientWidth, int clientHeight, int borderWidth)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      FBorderWidth(borderWidth) {
    setObjectName(QString::fromStdString(name));
    setWindowTitle(QString::fromStdString(caption));
    // Equal minimum and maximum: the window cannot be resized.
    setFixedSize(clientWidth + 2 * borderWidth, clientHeight + 2 * borderWidth);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

std::string TForm::Caption() const { return windowTitle().toStdString(); }

// For a 400 x 300 client area with border 8, the window is 416 x 316 and this gives 400 x 300 at
// 8, 8.
QRect TForm::ClientRect() const { return rect().adjusted(FBorderWidth, FBorderWidth, -FBorderWidth, -FBorderWidth); }

void TForm::CenterOnScreen() {
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Uses the available area, without the task bars; with no primary screen the window stays
        // where it is.
        move(area.center() - rect().center());
    }
}

void TForm::Close() { close(); }

void TForm::closeEvent(QCloseEvent* event) { event->accept(); }
