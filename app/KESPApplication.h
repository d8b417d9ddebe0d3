// The application object's settings and its default error handler: the one
// place where an error raised by an event handler becomes the user's message.
#pragma once

#include <QString>
#include <functional>

class QApplication;
class QMessageBox;

namespace kesp::app {

// Title "KESP", version 2.0.0.0.
void InitialiseApplication(QApplication& application);

// The error's text as the box shows it: a full stop is added when the last
// character sorts after ".".
QString ErrorBoxText(const QString& text);

// Shows the modal error box titled with the application title.
void ShowError(const QString& text);

// Runs an event handler; whatever it raises is shown by ShowError() and
// goes no further, so no exception reaches the event loop.
void Guarded(const std::function<void()>& handler);

// Tests answer the error box here instead of on a screen; the hook gets the
// box as it would be shown. An empty hook shows the box.
void SetErrorBoxHook(std::function<void(QMessageBox&)> hook);

}  // namespace kesp::app
