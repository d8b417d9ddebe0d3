#include "KESPApplication.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <exception>

#include "FileError.h"

namespace kesp::app {
namespace {
std::function<void(QMessageBox&)> errorBoxHook;
}

void InitialiseApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("KESP"));
    // Not the display name: Qt would append that to every window title.
    application.setApplicationVersion(QStringLiteral("2.0.0.0"));
}

QString ErrorBoxText(const QString& text) {
    return QString::fromUtf8(kesp::AsSentence(text.toUtf8().toStdString()));
}

void ShowError(const QString& text) {
    QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), ErrorBoxText(text),
                    QMessageBox::Ok);
    if (errorBoxHook)
        errorBoxHook(box);
    else
        box.exec();
}

void Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        // The track layer's texts carry file names in the system's encoding.
        ShowError(QFile::decodeName(error.what()));
    } catch (...) {
        ShowError(QStringLiteral("Unknown error"));
    }
}

void SetErrorBoxHook(std::function<void(QMessageBox&)> hook) { errorBoxHook = std::move(hook); }

}  // namespace kesp::app
