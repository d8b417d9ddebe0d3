#include "KESPApplication.h"

#include <QApplication>
#include <QMessageBox>

namespace kesp::app {
namespace {
std::function<void(QMessageBox&)> errorBoxHook;
}

void InitialiseApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("KESP"));
    // Not the display name: Qt would append that to every window title.
    application.setApplicationVersion(QStringLiteral("2.0.0.0"));
}

void ShowError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), text, QMessageBox::Ok);
    // A track's name may look like markup ("<b>big.trk"): shown as it is.
    box.setTextFormat(Qt::PlainText);
    if (errorBoxHook)
        errorBoxHook(box);
    else
        box.exec();
}

void SetErrorBoxHook(std::function<void(QMessageBox&)> hook) { errorBoxHook = std::move(hook); }

}  // namespace kesp::app
