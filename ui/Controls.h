#pragma once
// The plain controls of the wizard's window: labels, pictures, flat buttons, filled bars,
// borderless panels and progress bars. Each lies at absolute pixel coordinates (left, top,
// width, height) like the form it belongs to; event handlers are std::function members called
// through TApplication::Guard, so an exception escaping one is shown in the standard error box
// and the program goes on.
#include <cstdint>
#include <memory>
#include <string>

#include "ui/Control.h"
#include "ui/FrameLimiter.h"
#include "ui/Picture.h"
#include "ui/Types.h"

class TLabel : public TControl {
public:
    // width/height < 0: the label sizes itself to its text (auto size).
    TLabel(TWinControl* parent, const std::string& name, int left, int top, int width = -1, int height = -1);

    void SetCaption(const std::string& text);
    std::string Caption() const;
    void SetFontSpec(const TFontSpec& fontSpec);
    TFontSpec FontSpec() const;
    void SetFontColor(TColor color);
    TColor FontColor() const;
    void SetBold(bool bold);
    bool Bold() const;
    void SetWordWrap(bool wrap);
    void SetTransparent(bool transparent);
};

// A picture, optionally centred in its box, that can be hidden and clicked.
class TImage : public TControl {
public:
    TImage(TWinControl* parent, const std::string& name, int left, int top, int width, int height);
    void SetPicture(const TPicture& picture);
    const TPicture& Picture() const { return FPicture; }
    void SetCenter(bool center);
    bool Center() const { return FCenter; }
    void SetStretch(bool stretch);
    bool Stretch() const { return FStretch; }
    TNotifyEvent OnClick;
    // Raises OnClick as a click on the picture does.
    void Click();

private:
    void Refresh();
    TPicture FPicture;
    bool FCenter = false;
    bool FStretch = false;
};

class TFlatButton : public TControl {
public:
    TFlatButton(TWinControl* parent, const std::string& name, int left, int top, int width, int height,
                const std::string& caption);
    void SetFontColor(TColor color);
    TColor FontColor() const { return FColor; }
    void SetBold(bool bold);
    bool Bold() const;
    std::string Caption() const;
    TNotifyEvent OnClick;
    // Presses the button as a click would (nothing happens while it is disabled).
    void Click();

private:
    TColor FColor;
};

// A filled rectangle without outline (the form's separator bars).
class TShape : public TControl {
public:
    TShape(TWinControl* parent, const std::string& name, int left, int top, int width, int height, TColor color);
    TColor Color() const { return FColor; }

private:
    TColor FColor;
};

// A borderless strip that holds other controls.
class TPanel : public TWinControl {
public:
    TPanel(TWinControl* parent, const std::string& name);
};

// Progress bar with a minimum, a maximum and a position as 32-bit integers. It accepts any
// values (a maximum of 0 is an empty bar, not a busy indicator, and a position outside the range
// is kept and drawn clamped), so that the counts of a transfer can be put in as they come.
// Changes are drawn at the pace of the frames (TFrameLimiter).
class TProgressBar : public TControl {
public:
    TProgressBar(TWinControl* parent, const std::string& name);
    ~TProgressBar() override;
    // Repaints the bar at once (within the frame limit).
    void Repaint();
    int Paints() const;
    void SetMin(std::int32_t value);
    void SetMax(std::int32_t value);
    void SetPosition(std::int32_t value);
    std::int32_t Min() const { return FMin; }
    std::int32_t Max() const { return FMax; }
    std::int32_t Position() const { return FPosition; }
    void StepBy(std::int32_t delta) { SetPosition(FPosition + delta); }
    // Fraction drawn filled, 0..1.
    double Fraction() const;

    // The bar's look, the same on every toolkit.
    static constexpr TColor Track{230, 230, 230};
    static constexpr TColor Fill{6, 176, 37};
    static constexpr TColor Frame{188, 188, 188};

private:
    std::int32_t FMin = 0;
    std::int32_t FMax = 100;
    std::int32_t FPosition = 0;
    std::unique_ptr<TFrameLimiter> FLimiter;
};
