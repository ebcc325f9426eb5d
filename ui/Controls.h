#pragma once
// The plain controls of the wizard's window: labels, pictures, flat buttons, filled bars,
// borderless panels and progress bars. Each is a Qt widget placed at absolute pixel
// coordinates (left, top, width, height) like the form it belongs to; event handlers are
// std::function members called through TApplication::Guard, so an exception escaping one is
// shown in the standard error box and the program goes on.
#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>

#include "ui/FrameLimiter.h"

// Colours as the product's form names them.
namespace clr {
inline const QColor Accent{139, 146, 14};  // 955019 in the form's BGR notation
inline const QColor Red{255, 0, 0};
inline const QColor Green{0, 128, 0};
inline const QColor Navy{0, 0, 128};
inline const QColor White{255, 255, 255};
QColor WindowText();  // the system's window-text colour
}  // namespace clr

// Font of a control: family, size in points at 96 dpi (8 pt = 11 px), bold.
struct TFontSpec {
    std::string Name = "Tahoma";
    int SizePt = 8;
    bool Bold = false;
};
QFont MakeFont(const TFontSpec& fontSpec);
int PointsToPixels(int points);

using TNotifyEvent = std::function<void(QObject* sender)>;

// Common handling of visibility for our controls: "Visible" is the control's own flag, true
// even while its parent is not on screen.
inline bool IsControlVisible(const QWidget* w) { return !w->isHidden(); }

class TLabel : public QLabel {
public:
    // width/height < 0: the label sizes itself to its text (auto size).
    TLabel(QWidget* parent, const std::string& name, int left, int top, int width = -1, int height = -1);

    void SetCaption(const std::string& text);
    std::string Caption() const;
    void SetFontSpec(const TFontSpec& fontSpec);
    void SetFontColor(const QColor& color);
    QColor FontColor() const;
    void SetBold(bool bold);
    bool Bold() const;
    void SetWordWrap(bool wrap);
    void SetTransparent(bool transparent);

private:
    bool FAutoSize;
};

// A picture, optionally centred in its box, that can be hidden and clicked.
class TImage : public QLabel {
public:
    TImage(QWidget* parent, const std::string& name, int left, int top, int width, int height);
    void SetPicture(const QPixmap& picture);
    const QPixmap& Picture() const { return FPicture; }
    void SetCenter(bool center);
    void SetStretch(bool stretch);
    TNotifyEvent OnClick;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void Refresh();
    QPixmap FPicture;
    bool FCenter = false;
    bool FStretch = false;
};

class TFlatButton : public QPushButton {
public:
    TFlatButton(QWidget* parent, const std::string& name, int left, int top, int width, int height,
                const std::string& caption);
    void SetFontColor(const QColor& color);
    QColor FontColor() const { return FColor; }
    void SetBold(bool bold);
    std::string Caption() const;
    TNotifyEvent OnClick;
    // Presses the button as a click would (nothing happens while it is disabled).
    void Click();

private:
    void ApplyStyle();
    QColor FColor;
};

// A filled rectangle without outline (the form's separator bars).
class TShape : public QWidget {
public:
    TShape(QWidget* parent, const std::string& name, int left, int top, int width, int height, const QColor& color);
    QColor Color() const { return FColor; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor FColor;
};

// A borderless strip that holds other controls.
class TPanel : public QWidget {
public:
    TPanel(QWidget* parent, const std::string& name);
};

// Progress bar with a minimum, a maximum and a position as 32-bit integers. Unlike QProgressBar
// it accepts any values (a maximum of 0 is an empty bar, not a busy indicator, and a position
// outside the range is kept and drawn clamped), so that the counts of a transfer can be put in
// as they come. Changes are drawn at the pace of the frames (TFrameLimiter).
class TProgressBar : public QWidget {
public:
    TProgressBar(QWidget* parent, const std::string& name);
    // Repaints the bar at once (within the frame limit).
    void Repaint() { FLimiter.Repaint(); }
    int Paints() const { return FLimiter.Paints(); }
    void SetMin(std::int32_t value);
    void SetMax(std::int32_t value);
    void SetPosition(std::int32_t value);
    std::int32_t Min() const { return FMin; }
    std::int32_t Max() const { return FMax; }
    std::int32_t Position() const { return FPosition; }
    void StepBy(std::int32_t delta) { SetPosition(FPosition + delta); }
    // Fraction drawn filled, 0..1.
    double Fraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::int32_t FMin = 0;
    std::int32_t FMax = 100;
    std::int32_t FPosition = 0;
    TFrameLimiter FLimiter{this};
};
