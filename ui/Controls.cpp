#include "ui/Controls.h"

#include <QApplication>
#include <QFontInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>

#include "ui/Application.h"

QColor clr::WindowText() { return QApplication::palette().color(QPalette::WindowText); }

int PointsToPixels(int points) {
    // Forms are laid out at 96 dpi: the height in pixels is points * 96 / 72, rounded.
    return (points * 96 + 36) / 72;
}

QFont MakeFont(const TFontSpec& fontSpec) {
    QString family = QString::fromStdString(fontSpec.Name);
    // The forms are designed for Tahoma; where it is missing, a face of similar width keeps the
    // texts inside their fixed-size labels.
    if (QFontInfo(QFont(family)).family() != family) {
        for (const char* candidate : {"DejaVu Sans Condensed", "Liberation Sans", "Arial"}) {
            if (QFontInfo(QFont(candidate)).family() == candidate) {
                family = candidate;
                break;
            }
        }
    }
    QFont font(family);
    font.setPixelSize(PointsToPixels(fontSpec.SizePt));
    font.setBold(fontSpec.Bold);
    return font;
}

namespace {
void Place(QWidget* w, const std::string& name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromStdString(name));
    w->move(left, top);
    if (width >= 0 && height >= 0) w->resize(width, height);
}
}  // namespace

// ---- TLabel ----

TLabel::TLabel(QWidget* parent, const std::string& name, int left, int top, int width, int height)
    : QLabel(parent), FAutoSize(width < 0 || height < 0) {
    Place(this, name, left, top, width, height);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(false);
}

void TLabel::SetCaption(const std::string& text) {
    // Plain text: a status that holds "<" must not turn into markup.
    setTextFormat(Qt::PlainText);
    setText(QString::fromStdString(text));
    if (FAutoSize) adjustSize();
}

std::string TLabel::Caption() const { return text().toStdString(); }

void TLabel::SetFontSpec(const TFontSpec& fontSpec) {
    setFont(MakeFont(fontSpec));
    if (FAutoSize) adjustSize();
}

void TLabel::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    setPalette(p);
}

QColor TLabel::FontColor() const { return palette().color(QPalette::WindowText); }

void TLabel::SetBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
    if (FAutoSize) adjustSize();
}

bool TLabel::Bold() const { return font().bold(); }

void TLabel::SetWordWrap(bool wrap) { setWordWrap(wrap); }

void TLabel::SetTransparent(bool transparent) {
    setAutoFillBackground(!transparent);
    setAttribute(Qt::WA_TranslucentBackground, transparent);
}

// ---- TImage ----

TImage::TImage(QWidget* parent, const std::string& name, int left, int top, int width, int height) : QLabel(parent) {
    Place(this, name, left, top, width, height);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TImage::SetPicture(const QPixmap& picture) {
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
    setAlignment(FCenter ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignTop));
    setScaledContents(FStretch);
    setPixmap(FPicture);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) {
        TApplication::Guard([this] { OnClick(this); });
    }
}

// ---- TFlatButton ----

TFlatButton::TFlatButton(QWidget* parent, const std::string& name, int left, int top, int width, int height,
                         const std::string& caption)
    : QPushButton(QString::fromStdString(caption), parent), FColor(clr::WindowText()) {
    Place(this, name, left, top, width, height);
    setFlat(true);
    setFocusPolicy(Qt::TabFocus);
    ApplyStyle();
    QObject::connect(this, &QPushButton::clicked, [this] {
        if (OnClick) TApplication::Guard([this] { OnClick(this); });
    });
}

void TFlatButton::ApplyStyle() {
    // The caption keeps its colour while the button can be pressed; a disabled button greys out
    // (the palette's disabled group is left as it is).
    QPalette p = palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) p.setColor(g, QPalette::ButtonText, FColor);
    setPalette(p);
}

void TFlatButton::SetFontColor(const QColor& color) {
    FColor = color;
    ApplyStyle();
}

void TFlatButton::SetBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

std::string TFlatButton::Caption() const { return text().toStdString(); }

void TFlatButton::Click() {
    if (isEnabled()) click();
}

// ---- TShape ----

TShape::TShape(QWidget* parent, const std::string& name, int left, int top, int width, int height, const QColor& color)
    : QWidget(parent), FColor(color) {
    Place(this, name, left, top, width, height);
}

void TShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), FColor);
}

// ---- TPanel ----

TPanel::TPanel(QWidget* parent, const std::string& name) : QWidget(parent) {
    setObjectName(QString::fromStdString(name));
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(QWidget* parent, const std::string& name) : QWidget(parent) {
    setObjectName(QString::fromStdString(name));
}

void TProgressBar::SetMin(std::int32_t value) {
    if (value == FMin) return;
    FMin = value;
    FLimiter.Repaint();
}

void TProgressBar::SetMax(std::int32_t value) {
    if (value == FMax) return;
    FMax = value;
    FLimiter.Repaint();
}

void TProgressBar::SetPosition(std::int32_t value) {
    if (value == FPosition) return;
    FPosition = value;
    FLimiter.Repaint();
}

double TProgressBar::Fraction() const {
    if (FMax <= FMin) return 0.0;
    const double span = static_cast<double>(FMax) - FMin;
    const double done = static_cast<double>(FPosition) - FMin;
    return std::clamp(done / span, 0.0, 1.0);
}

void TProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect frame = rect().adjusted(0, 0, -1, -1);
    p.fillRect(rect(), QColor(230, 230, 230));
    const int filled = static_cast<int>((frame.width() - 1) * Fraction());
    if (filled > 0) p.fillRect(QRect(frame.left() + 1, frame.top() + 1, filled, frame.height() - 1), QColor(6, 176, 37));
    p.setPen(QColor(188, 188, 188));
    p.drawRect(frame);
}
