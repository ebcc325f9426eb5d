#pragma once
// A fixed-size top-level window with only the close box in its title bar. Its client area is
// given in pixels; the border width is an empty margin inside it, around the content.
#include <QWidget>
#include <string>

class TForm : public QWidget {
public:
    TForm(const std::string& name, const std::string& caption, int clientWidth, int clientHeight, int borderWidth);

    std::string Caption() const;
    // The area inside the border width, where the content lies.
    QRect ContentRect() const;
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
