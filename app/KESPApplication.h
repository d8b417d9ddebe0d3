// The application object's settings and the Qt window's error box: where an
// error that the form logic's error boundary caught becomes the user's message.
#pragma once

#include <QString>
#include <functional>

class QApplication;
class QMessageBox;

namespace kesp::app {

// Title "KESP", the project's version, the desktop entry and icon; no settings
// file of Qt's is written.
void InitialiseApplication(QApplication& application);

// Shows the modal error box titled with the application title.
void ShowError(const QString& text);

// Tests answer the error box here instead of on a screen; the hook gets the
// box as it would be shown. An empty hook shows the box.
void SetErrorBoxHook(std::function<void(QMessageBox&)> hook);

}  // namespace kesp::app
