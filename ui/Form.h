#pragma once
// A fixed-size top-level window with only the close box in its title bar. The border width is an
// empty margin between the window's frame and its client area, so the window is the client area
// plus twice the border width across and down, and the client area keeps the size it was given.
#include <QWidget>
#include <string>

class TForm : public QWidget {
public:
    TForm(const std::string& name, const std::string& caption, int clientWidth, int clientHeight, int borderWidth);

    std::string Caption() const;
    // The client area, inside the border width, where the content lies.
    QRect ClientRect() const;
    int BorderWidth() const { return FBorderWidth; }
    // Places the window in the middle of the primary screen.
    void CenterOnScreen();
    // Closes the window; the message loop ends once the last window is closed.
    void Close();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    int FBorderWidth;
};
