/*
 * Makes each TForm a top-level Qt window with a title and a close button only, a fixed size of
 * client area plus border, and a white background. The window's size, title and flags stay the
 * source for Caption, ClientRect and FixedSize.
 */
#include "ui/Form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScreen>

#include "ui/qt/QtControl.h"

namespace {
class TQtForm : public TQtContainer {
public:
    explicit TQtForm(TWinControl* owner) : TQtContainer(nullptr, owner) {
        // CustomizeWindowHint with only these hints leaves out the minimise and maximise buttons,
        // which FixedSize checks.
        setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    }

protected:
    void closeEvent(QCloseEvent* event) override { event->accept(); }
};
}  // namespace

TForm::TForm(const std::string& name, const std::string& caption, int clientWidth, int clientHeight, int borderWidth)
    : TWinControl(nullptr, name), FBorderWidth(borderWidth) {
    auto* w = new TQtForm(this);
    Attach<TControlImpl>(w);
    w->setObjectName(QString::fromStdString(name));
    w->setWindowTitle(QString::fromStdString(caption));
    // Equal minimum and maximum: the window cannot be resized.
    w->setFixedSize(clientWidth + 2 * borderWidth, clientHeight + 2 * borderWidth);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, Qt::white);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

TForm::~TForm() = default;

std::string TForm::Caption() const { return QtWidget(this)->windowTitle().toStdString(); }

TRect TForm::ClientRect() const {
    const QWidget* w = QtWidget(this);
    // The client rectangle is the window inset by the border on every side.
    return Bounds(FBorderWidth, FBorderWidth, w->width() - 2 * FBorderWidth, w->height() - 2 * FBorderWidth);
}

void TForm::SetFontSpec(const TFontSpec& fontSpec) { QtWidget(this)->setFont(MakeFont(fontSpec)); }

void TForm::CenterOnScreen() {
    QWidget* w = QtWidget(this);
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // This uses the widget's own rectangle, so the window frame is not counted: a 416-wide
        // form on a 1920-wide area moves to x 960−207 = 753.
        w->move(area.center() - w->rect().center());
    }
}

void TForm::Show() { QtWidget(this)->show(); }

void TForm::Close() {
    if (QWidget* w = QtWidget(this)) w->close();
}

bool TForm::FixedSize() const {
    const QWidget* w = QtWidget(this);
    // A form counts as fixed only when its size is locked and it has neither a minimise nor a
    // maximise button.
    return w->minimumSize() == w->maximumSize() && !(w->windowFlags() & Qt::WindowMinimizeButtonHint) &&
           !(w->windowFlags() & Qt::WindowMaximizeButtonHint);
}
