#pragma once
// The Qt side of the window layer's controls: each control is a Qt widget, found through its
// TControlImpl; containers name the widget their children lie in. Tests may reach the widgets
// through QtWidget for what only pixels or Qt's own state can show.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

#include "ui/Control.h"
#include "ui/Picture.h"
#include "ui/Types.h"

struct TControlImpl {
    explicit TControlImpl(QWidget* widget, QWidget* client = nullptr)
        : Widget(widget), Client(client != nullptr ? client : widget) {}
    virtual ~TControlImpl() { delete Widget.data(); }
    QPointer<QWidget> Widget;
    // Where the widgets of the children lie (the widget itself, or an area inside it).
    QPointer<QWidget> Client;
};

struct TPictureData {
    QPixmap Pixmap;
};

// A widget that holds the widgets of a container's children and has it place its aligned
// children whenever its size changes.
class TQtContainer : public QWidget {
public:
    TQtContainer(QWidget* parent, TWinControl* owner) : QWidget(parent), FOwner(owner) {}

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TWinControl* FOwner;
};

QWidget* QtWidget(const TControl* control);
// The widget a new child of `parent` is put in (none for a window of its own).
QWidget* QtParentWidget(const TWinControl* parent);
// Sets a new widget's name and place; width/height < 0 keep its own size.
void QtPlace(QWidget* widget, const std::string& name, int left, int top, int width, int height);

inline QColor ToQColor(TColor c) { return QColor(c.R, c.G, c.B); }
inline TColor FromQColor(const QColor& c) {
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}
inline QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }
inline TRect FromQRect(const QRect& r) { return Bounds(r.x(), r.y(), r.width(), r.height()); }
QFont MakeFont(const TFontSpec& fontSpec);
TSnapshot SnapshotOf(const QImage& image);
