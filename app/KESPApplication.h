// The application object's settings and the Qt window's error box: where an
// error that the form logic's error boundary caught becomes the user's message.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtMessageHandler>
#include <functional>
#include <optional>

class QApplication;
class QMessageBox;

namespace kesp::app {

// Held while the application object is made. Where no runtime folder is set
// (XDG_RUNTIME_DIR), Qt makes one of its own in the temporary folder at
// start ("runtime-USER"), only to look in it for signs of a sandbox; KESP
// writes no file but the track. So the user's runtime folder is named where
// the system made one, and otherwise Qt is sent, for its start alone, to a
// temporary folder where no folder can be made, and its words on that are
// not shown.
class NoRuntimeFolderMade {
public:
    NoRuntimeFolderMade();
    ~NoRuntimeFolderMade();
    NoRuntimeFolderMade(const NoRuntimeFolderMade&) = delete;
    NoRuntimeFolderMade& operator=(const NoRuntimeFolderMade&) = delete;

private:
    bool redirected_ = false;
    std::optional<QByteArray> temporaryFolder_;  // TMPDIR as it was
    QtMessageHandler previousHandler_ = nullptr;
};

// Title "KESP", the project's version, the desktop entry and icon; no settings
// file of Qt's is written.
void InitialiseApplication(QApplication& application);

// Shows the modal error box titled with the application title.
void ShowError(const QString& text);

// Tests answer the error box here instead of on a screen; the hook gets the
// box as it would be shown. An empty hook shows the box.
void SetErrorBoxHook(std::function<void(QMessageBox&)> hook);

}  // namespace kesp::app
