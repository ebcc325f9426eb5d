#pragma once
// A fixed-size top-level window with only the close box in its title bar. The border width is an
// empty margin between the window's frame and its client area, so the window is the client area
// plus twice the border width across and down, and the client area keeps the size it was given.
#include <string>

#include "ui/Control.h"
#include "ui/Types.h"

class TForm : public TWinControl {
public:
    TForm(const std::string& name, const std::string& caption, int clientWidth, int clientHeight, int borderWidth);
    ~TForm() override;

    std::string Caption() const;
    // The client area, inside the border width, where the content lies.
    TRect ClientRect() const;
    int BorderWidth() const { return FBorderWidth; }
    // The font the controls take unless they are given one of their own.
    void SetFontSpec(const TFontSpec& fontSpec);
    // Places the window in the middle of the primary screen.
    void CenterOnScreen();
    void Show();
    // Closes the window; the message loop ends once the last window is closed.
    void Close();
    // The window can be neither resized nor minimised nor maximised.
    bool FixedSize() const;

private:
    int FBorderWidth;
};
