#pragma once
// The few drawing calls a control's owner may make on it (the grid's per-cell drawing event): a
// brush that fills, a pen that outlines, a font for text, pictures at a point, and text cut at a
// rectangle. Each toolkit draws them its own way.
#include <string>

#include "ui/Picture.h"
#include "ui/Types.h"

class TCanvas {
public:
    virtual ~TCanvas() = default;
    virtual void SetBrushColor(TColor color) = 0;
    virtual void SetPenColor(TColor color) = 0;
    // The colour and size of the text drawn from now on (the face stays the control's).
    virtual void SetFontColor(TColor color) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontBold(bool bold) = 0;
    // Fills the rectangle with the brush and outlines it with the pen, inside its edges.
    virtual void Rectangle(const TRect& rect) = 0;
    // Draws the picture with its top-left corner at the point.
    virtual void Draw(int x, int y, const TPicture& picture) = 0;
    // Draws one line of text from x, y (its top), cut at the rectangle; the background stays.
    virtual void TextRect(const TRect& clip, int x, int y, const std::string& text) = 0;
    // Draws one line of text centred across and down in the rectangle (not cut at it).
    virtual void TextCentered(const TRect& rect, const std::string& text) = 0;
};
