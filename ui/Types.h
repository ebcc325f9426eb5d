#pragma once
// The window layer's own value types: rectangles, colours, fonts, alignment, and the base of every
// object that raises events. The wizard sees only these; each toolkit maps them to its own.
#include <cstdint>
#include <functional>
#include <string>

// Base of the objects that send events (the form, its controls).
class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* sender)>;

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle by its edges; Right and Bottom lie just outside it (a rectangle of 24 x 12 at 0, 0
// has Right 24 and Bottom 12).
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
    TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
    TPoint TopLeft() const { return {Left, Top}; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// A rectangle by its top-left corner and size.
inline TRect Bounds(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

struct TColor {
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    friend bool operator==(const TColor&, const TColor&) = default;
};

// Colours as the product's form names them.
namespace clr {
inline constexpr TColor Accent{139, 146, 14};  // 955019 in the form's BGR notation
inline constexpr TColor Red{255, 0, 0};
inline constexpr TColor Green{0, 128, 0};
inline constexpr TColor Navy{0, 0, 128};
inline constexpr TColor White{255, 255, 255};
inline constexpr TColor Black{0, 0, 0};
TColor WindowText();  // the system's window-text colour
}  // namespace clr

// Font of a control: family, size in points at 96 dpi (8 pt = 11 px), bold.
struct TFontSpec {
    std::string Name = "Tahoma";
    int SizePt = 8;
    bool Bold = false;
    friend bool operator==(const TFontSpec&, const TFontSpec&) = default;
};
// Forms are laid out at 96 dpi: the height in pixels is points * 96 / 72, rounded.
constexpr int PointsToPixels(int points) { return (points * 96 + 36) / 72; }

// Where a control lies in its parent: at its own bounds, or stacked along the top or the bottom
// edge across the parent's whole width, or filling what the stacked controls leave.
enum class TAlign { alNone, alTop, alBottom, alClient };

// Horizontal alignment of a text in its box.
enum class TAlignment { taLeftJustify, taCenter, taRightJustify };

// The mouse pointer over a control.
enum class TCursor { crDefault, crHandPoint };
