#include "ui/Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QScreen>

#include "base/ApplicationException.h"
#include "base/Exception.h"
#include "ui/Application.h"

namespace {
TOkCancelResponder GOkCancel;
TFolderResponder GFolder;

// A message box that centres itself on the screen once it has laid itself out: a message box
// takes its final size only as it is shown, so a size read before that is too narrow for a
// long text and the box would stand off centre.
class TCenteredMessageBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // move() places the frame; its size is what the platform knows of it by now.
        if (QScreen* screen = QApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            const QSize frame = frameGeometry().size();
            move(area.x() + (area.width() - frame.width()) / 2, area.y() + (area.height() - frame.height()) / 2);
        }
    }
};
}  // namespace

void SetOkCancelResponder(TOkCancelResponder responder) { GOkCancel = std::move(responder); }
void SetFolderResponder(TFolderResponder responder) { GFolder = std::move(responder); }

int MessageBoxOkCancel(const std::string& text) {
    if (GOkCancel) return GOkCancel(text) == idOK ? idOK : idCancel;
    TApplication::EnsureInitialized();
    TCenteredMessageBox box(QMessageBox::Information, "Information", QString::fromStdString(text),
                            QMessageBox::Ok | QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Ok);
    return box.exec() == QMessageBox::Ok ? idOK : idCancel;
}

std::string SelectFolder(const std::string& title) {
    if (GFolder) return GFolder(title);
    TApplication::EnsureInitialized();
    const QString dir = QFileDialog::getExistingDirectory(QApplication::activeWindow(), QString::fromStdString(title),
                                                          QString(), QFileDialog::ShowDirsOnly);
    return dir.toStdString();
}

void InstallHostDialogs() {
    AskOkCancelHook = [](const std::string& message) { return MessageBoxOkCancel(message); };
    BrowseForFolderHook = [](const std::string& title, unsigned) { return SelectFolder(title); };
    SetApplicationExceptionHandler([](const std::exception& e) {
        TApplication::ShowException(ExceptionMessage(e));
    });
}
