#include "KESPApplication.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>

#include "KESPVersion.h"

namespace kesp::app {
namespace {
std::function<void(QMessageBox&)> errorBoxHook;
}

void InitialiseApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("KESP"));
    // Not the display name: Qt would append that to every window title.
    application.setApplicationVersion(QString::fromLatin1(kesp::kVersion));
    // The desktop matches the window to its entry, and so to its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kesp.KESP"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.kesp.KESP")));
    // Qt's own open dialog keeps its history and folders in Qt's settings
    // file (QtProject.conf) when it closes, and nothing turns that off. KESP
    // keeps no settings and writes no file but the track, so the user scope
    // of every settings file points where no file can be made: below
    // /dev/null, which is no folder.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null/kesp-keeps-no-settings"));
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
