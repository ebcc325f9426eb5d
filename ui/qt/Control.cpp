/*
 * Backs the common control layer with Qt widgets: each TControl reaches its QWidget through its
 * Impl's Widget, and a TWinControl puts its children into its Impl's Client. Every accessor first
 * asks QtWidget or QtParentWidget, so a control without a widget reads as hidden, disabled,
 * zero-sized or empty instead of failing. The file also resolves font faces, turns an image into a
 * TSnapshot of colours, and loads pictures from the compiled-in resources.
 */
#include <QFontInfo>
#include <QImage>
#include <QPalette>
#include <QApplication>

#include "ui/Control.h"
#include "ui/qt/QtControl.h"

void TControlImplDeleter::operator()(TControlImpl* impl) const { delete impl; }

TColor clr::WindowText() { return FromQColor(QApplication::palette().color(QPalette::WindowText)); }

QFont MakeFont(const TFontSpec& fontSpec) {
    // QFontInfo reports the face Qt actually matched, so a mismatch with the requested name means
    // the face is not installed. The candidates are tried in order and the first exact match wins;
    // if none matches, the requested name stays and Qt picks its own substitute.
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
    // A pixel size is not scaled by the screen's DPI setting, so a given point size always gives
    // the same pixel height.
    font.setPixelSize(PointsToPixels(fontSpec.SizePt));
    font.setBold(fontSpec.Bold);
    return font;
}

TSnapshot SnapshotOf(const QImage& source) {
    // Converting to RGB32 first means pixel() returns the same kind of value whatever format the
    // source had.
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    TSnapshot shot;
    shot.Width = image.width();
    shot.Height = image.height();
    // Pixels are stored row by row: in a 3×2 image, pixel (x=1, y=1) lands at index 1·3+1 = 4.
    shot.Pixels.reserve(static_cast<std::size_t>(shot.Width) * static_cast<std::size_t>(shot.Height));
    for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x) shot.Pixels.push_back(FromQColor(QColor(image.pixel(x, y))));
    return shot;
}

void TQtContainer::resizeEvent(QResizeEvent* event) {
    // The base handler runs first, so Realign lays the children out for the size just applied.
    QWidget::resizeEvent(event);
    FOwner->Realign();
}

QWidget* QtWidget(const TControl* control) {
    // This returns null for a null control or a control without an Impl; all the TControl
    // accessors below depend on that.
    return control != nullptr && control->Impl() != nullptr ? control->Impl()->Widget.data() : nullptr;
}

QWidget* QtParentWidget(const TWinControl* parent) {
    // This returns the Client widget, which is where children are parented; it need not be the
    // control's own Widget.
    return parent != nullptr && parent->Impl() != nullptr ? parent->Impl()->Client.data() : nullptr;
}

void QtPlace(QWidget* w, const std::string& name, int left, int top, int width, int height) {
    w->setObjectName(QString::fromStdString(name));
    w->move(left, top);
    // A negative width or height leaves the widget at its own size; TLabel passes this for an
    // auto-sized label.
    if (width >= 0 && height >= 0) w->resize(width, height);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    if (QWidget* w = QtWidget(this)) w->setGeometry(left, top, width, height);
}

TRect TControl::BoundsRect() const {
    const QWidget* w = QtWidget(this);
    return w != nullptr ? FromQRect(w->geometry()) : TRect{};
}

void TControl::SetVisible(bool visible) {
    if (QWidget* w = QtWidget(this)) w->setVisible(visible);
}

bool TControl::Visible() const {
    const QWidget* w = QtWidget(this);
    // isHidden reflects only the control's own flag, so Visible stays true while a parent is
    // hidden; Showing below requires every ancestor to be shown.
    return w != nullptr && !w->isHidden();
}

bool TControl::Showing() const {
    const QWidget* w = QtWidget(this);
    return w != nullptr && w->isVisible();
}

void TControl::SetEnabled(bool enabled) {
    if (QWidget* w = QtWidget(this)) w->setEnabled(enabled);
}

bool TControl::Enabled() const {
    const QWidget* w = QtWidget(this);
    return w != nullptr && w->isEnabled();
}

void TControl::SetCursor(TCursor cursor) {
    if (QWidget* w = QtWidget(this)) {
        // Only crHandPoint is mapped; any other value falls back to the cursor inherited from the
        // parent.
        if (cursor == TCursor::crHandPoint) {
            w->setCursor(Qt::PointingHandCursor);
        } else {
            w->unsetCursor();
        }
    }
}

int TWinControl::ClientWidth() const {
    const QWidget* c = QtParentWidget(this);
    return c != nullptr ? c->width() : 0;
}

int TWinControl::ClientHeight() const {
    const QWidget* c = QtParentWidget(this);
    return c != nullptr ? c->height() : 0;
}

// ---- pictures ----

// The pictures are resources of this static library, registered by hand once.
static void RegisterPictures() {
    // A function-local static is initialised only once, so the resource set is registered at most
    // once per process.
    static const bool done = [] {
        Q_INIT_RESOURCE(Pictures);
        return true;
    }();
    (void)done;
}

TPicture TPicture::FromResource(const std::string& name) {
    RegisterPictures();
    auto data = std::make_shared<TPictureData>();
    // The name "logo" becomes ":/pictures/logo.png". A missing resource leaves a null pixmap,
    // which Empty() then reports; no error is raised.
    data->Pixmap = QPixmap(QString(":/pictures/") + QString::fromStdString(name) + ".png");
    return TPicture(data);
}

// Empty covers both cases, no data at all and a pixmap that failed to load.
bool TPicture::Empty() const { return FData == nullptr || FData->Pixmap.isNull(); }
int TPicture::Width() const { return FData != nullptr ? FData->Pixmap.width() : 0; }
int TPicture::Height() const { return FData != nullptr ? FData->Pixmap.height() : 0; }
