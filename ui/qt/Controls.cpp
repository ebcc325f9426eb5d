/*
 * Supplies the concrete controls: each constructor creates its own Qt widget under the parent's
 * client widget, attaches it and places it, and every later method reaches that widget again
 * through As<>. Labels can resize themselves to their text, images report left clicks back to
 * their owner, and shapes and progress bars paint themselves. A flat button routes its clicked
 * signal into OnClick. Progress bars repaint through a TFrameLimiter callback, and that callback
 * skips the repaint while the bar is not visible.
 */
#include "ui/Controls.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include "ui/Application.h"
#include "ui/qt/QtControl.h"

namespace {

class TQtLabel : public QLabel {
public:
    // AutoSize is fixed when the label is created and is true when it was given a negative width
    // or height. After that, every change to the text or font calls adjustSize.
    TQtLabel(QWidget* parent, bool autoSize) : QLabel(parent), AutoSize(autoSize) {}
    const bool AutoSize;
};

class TQtImage : public QLabel {
public:
    TQtImage(QWidget* parent, TImage* owner) : QLabel(parent), FOwner(owner) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        // A click counts only when the left button is released inside the widget, so pressing and
        // then dragging out of it does not click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) FOwner->Click();
    }

private:
    TImage* FOwner;
};

class TQtShape : public QWidget {
public:
    TQtShape(QWidget* parent, QColor color) : QWidget(parent), FColor(color) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The whole widget is filled with the single colour chosen at construction.
        p.fillRect(rect(), FColor);
    }

private:
    QColor FColor;
};

class TQtProgressBar : public QWidget {
public:
    TQtProgressBar(QWidget* parent, const TProgressBar* owner) : QWidget(parent), FOwner(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The frame is one pixel short on the right and bottom, because a one-pixel outline of a
        // rectangle covers one pixel past its width. For a 101×20 bar, the outline sits on x 0 and
        // 100 and on y 0 and 19.
        const QRect frame = rect().adjusted(0, 0, -1, -1);
        p.fillRect(rect(), ToQColor(TProgressBar::Track));
        // The fill starts one pixel inside the frame. For the 101-pixel bar, (100−1)·0.5 = 49.5
        // truncates to 49 pixels at half progress, and a full bar spans x 1 to 99.
        const int filled = static_cast<int>((frame.width() - 1) * FOwner->Fraction());
        // A zero or negative width draws no fill, leaving only the track and the frame.
        if (filled > 0)
            p.fillRect(QRect(frame.left() + 1, frame.top() + 1, filled, frame.height() - 1), ToQColor(TProgressBar::Fill));
        p.setPen(ToQColor(TProgressBar::Frame));
        p.drawRect(frame);
    }

private:
    const TProgressBar* FOwner;
};

template <class W>
W* As(const TControl* c) {
    // The cast is unchecked, so W must be the widget type the constructor created or one of its
    // bases (QLabel works for TQtLabel).
    return static_cast<W*>(QtWidget(c));
}

}  // namespace

// ---- TLabel ----

TLabel::TLabel(TWinControl* parent, const std::string& name, int left, int top, int width, int height)
    : TControl(parent, name) {
    // The auto-size flag is true exactly when QtPlace will leave the size alone.
    auto* w = new TQtLabel(QtParentWidget(parent), width < 0 || height < 0);
    Attach<TControlImpl>(w);
    QtPlace(w, name, left, top, width, height);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    w->setAutoFillBackground(false);
}

void TLabel::SetCaption(const std::string& text) {
    auto* w = As<TQtLabel>(this);
    // Plain text: a status that holds "<" must not turn into markup.
    w->setTextFormat(Qt::PlainText);
    w->setText(QString::fromStdString(text));
    // Resizing to fit comes after the text is set, so the new size matches the new caption.
    if (w->AutoSize) w->adjustSize();
}

std::string TLabel::Caption() const { return As<QLabel>(this)->text().toStdString(); }

void TLabel::SetFontSpec(const TFontSpec& fontSpec) {
    auto* w = As<TQtLabel>(this);
    w->setFont(MakeFont(fontSpec));
    if (w->AutoSize) w->adjustSize();
}

TFontSpec TLabel::FontSpec() const {
    const QFont f = As<QLabel>(this)->font();
    // This converts pixels back to points at 96 pixels per inch, rounded to the nearest point: 13
    // px gives (936+48)/96 = 10, where 13·0.75 = 9.75. It assumes the font was given a pixel size,
    // as MakeFont does.
    return {f.family().toStdString(), (f.pixelSize() * 72 + 48) / 96, f.bold()};
}

void TLabel::SetFontColor(TColor color) {
    auto* w = As<QLabel>(this);
    QPalette p = w->palette();
    // Both colour roles are set, but FontColor reads back only WindowText.
    p.setColor(QPalette::WindowText, ToQColor(color));
    p.setColor(QPalette::Text, ToQColor(color));
    w->setPalette(p);
}

TColor TLabel::FontColor() const { return FromQColor(As<QLabel>(this)->palette().color(QPalette::WindowText)); }

void TLabel::SetBold(bool bold) {
    auto* w = As<TQtLabel>(this);
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
    if (w->AutoSize) w->adjustSize();
}

bool TLabel::Bold() const { return As<QLabel>(this)->font().bold(); }

void TLabel::SetWordWrap(bool wrap) { As<QLabel>(this)->setWordWrap(wrap); }

void TLabel::SetTransparent(bool transparent) {
    auto* w = As<QLabel>(this);
    // A transparent label stops filling its background, so the parent shows through.
    w->setAutoFillBackground(!transparent);
    w->setAttribute(Qt::WA_TranslucentBackground, transparent);
}

// ---- TImage ----

TImage::TImage(TWinControl* parent, const std::string& name, int left, int top, int width, int height)
    : TControl(parent, name) {
    auto* w = new TQtImage(QtParentWidget(parent), this);
    Attach<TControlImpl>(w);
    QtPlace(w, name, left, top, width, height);
    w->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetPicture(const TPicture& picture) {
    // Each setter stores its value and then Refresh applies all three together, so the order in
    // which they are called does not matter.
    FPicture = picture;
    Refresh();
}

void TImage::SetCenter(bool center) {
    FCenter = center;
    Refresh();
}

void TImage::SetStretch(bool stretch) {
    FStretch = stretch;
    Refresh();
}

void TImage::Refresh() {
    auto* w = As<QLabel>(this);
    w->setAlignment(FCenter ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
    w->setScaledContents(FStretch);
    // A picture without data clears the label to an empty pixmap.
    w->setPixmap(FPicture.Data() != nullptr ? FPicture.Data()->Pixmap : QPixmap());
}

// ---- TFlatButton ----

TFlatButton::TFlatButton(TWinControl* parent, const std::string& name, int left, int top, int width, int height,
                         const std::string& caption)
    : TControl(parent, name), FColor(clr::WindowText()) {
    // Flat means the button has no raised border, and TabFocus means it takes focus only from the
    // keyboard, not from a mouse click.
    auto* w = new QPushButton(QString::fromStdString(caption), QtParentWidget(parent));
    Attach<TControlImpl>(w);
    QtPlace(w, name, left, top, width, height);
    w->setFlat(true);
    w->setFocusPolicy(Qt::TabFocus);
    // The window-text colour taken at construction is applied at once, so a button that never gets
    // SetFontColor still has it in its palette.
    SetFontColor(FColor);
    QObject::connect(w, &QPushButton::clicked, [this] {
        // The handler runs inside TApplication::Guard; when OnClick is unset, a click does
        // nothing.
        if (OnClick) TApplication::Guard([this] { OnClick(this); });
    });
}

void TFlatButton::SetFontColor(TColor color) {
    FColor = color;
    // The caption keeps its colour while the button can be pressed; a disabled button greys out
    // (the palette's disabled group is left as it is).
    auto* w = As<QPushButton>(this);
    QPalette p = w->palette();
    // Only the Active and Inactive groups are given the colour.
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) p.setColor(g, QPalette::ButtonText, ToQColor(FColor));
    w->setPalette(p);
}

void TFlatButton::SetBold(bool bold) {
    auto* w = As<QPushButton>(this);
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

bool TFlatButton::Bold() const { return As<QPushButton>(this)->font().bold(); }

std::string TFlatButton::Caption() const { return As<QPushButton>(this)->text().toStdString(); }

void TFlatButton::Click() {
    // click() emits clicked, so a programmatic click follows the same path to OnClick as a user's
    // click. It does nothing while the button is disabled.
    if (auto* w = As<QPushButton>(this); w->isEnabled()) w->click();
}

// ---- TShape ----

TShape::TShape(TWinControl* parent, const std::string& name, int left, int top, int width, int height, TColor color)
    : TControl(parent, name), FColor(color) {
    auto* w = new TQtShape(QtParentWidget(parent), ToQColor(color));
    Attach<TControlImpl>(w);
    QtPlace(w, name, left, top, width, height);
}

// ---- TPanel ----

TPanel::TPanel(TWinControl* parent, const std::string& name) : TWinControl(parent, name) {
    // Through TQtContainer, the panel calls Realign on itself whenever it is resized.
    auto* w = new TQtContainer(QtParentWidget(parent), this);
    Attach<TControlImpl>(w);
    w->setObjectName(QString::fromStdString(name));
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TWinControl* parent, const std::string& name) : TControl(parent, name) {
    auto* w = new TQtProgressBar(QtParentWidget(parent), this);
    Attach<TControlImpl>(w);
    w->setObjectName(QString::fromStdString(name));
    FLimiter = std::make_unique<TFrameLimiter>([this] {
        // The repaint is immediate rather than queued, and it happens only while the bar is
        // actually on screen.
        if (QWidget* bar = QtWidget(this); bar != nullptr && bar->isVisible()) bar->repaint();
    });
}
