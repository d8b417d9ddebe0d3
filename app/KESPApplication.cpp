#include "KESPApplication.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QSettings>
#include <sys/stat.h>
#include <unistd.h>

#include "KESPVersion.h"

namespace kesp::app {
namespace {
std::function<void(QMessageBox&)> errorBoxHook;
QtMessageHandler startUpHandler = nullptr;

// The folder the system makes for each user's session, where it does.
std::optional<QByteArray> SessionRuntimeFolder() {
    const QByteArray folder = "/run/user/" + QByteArray::number(::getuid());
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & 0777) != 0700)
        return std::nullopt;
    return folder;
}

// Every size of the program's icon in its resources (app/CMakeLists.txt):
// the window has it installed or not, whatever the icon theme holds.
QIcon ProgramIcon() {
    QIcon icon;
    const QDir folder(QStringLiteral(":/icon"));
    for (const QString& name : folder.entryList({QStringLiteral("*.png")}, QDir::Files))
        icon.addFile(folder.filePath(name));
    return icon;
}

void QuietAboutTheRuntimeFolder(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("QStandardPaths:"))) return;
    if (startUpHandler) startUpHandler(type, context, message);
}
}  // namespace

NoRuntimeFolderMade::NoRuntimeFolderMade() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
    if (const auto folder = SessionRuntimeFolder()) {
        qputenv("XDG_RUNTIME_DIR", *folder);
        return;
    }
    redirected_ = true;
    if (qEnvironmentVariableIsSet("TMPDIR")) temporaryFolder_ = qgetenv("TMPDIR");
    // Below /dev/null, which is no folder, nothing can be made.
    qputenv("TMPDIR", "/dev/null/kesp-makes-no-runtime-folder");
    previousHandler_ = qInstallMessageHandler(QuietAboutTheRuntimeFolder);
    startUpHandler = previousHandler_;
}

NoRuntimeFolderMade::~NoRuntimeFolderMade() {
    if (!redirected_) return;
    qInstallMessageHandler(previousHandler_);
    startUpHandler = nullptr;
    if (temporaryFolder_)
        qputenv("TMPDIR", *temporaryFolder_);
    else
        qunsetenv("TMPDIR");
}

void InitialiseApplication(QApplication& application) {
    application.setApplicationName(QStringLiteral("KESP"));
    // Not the display name: Qt would append that to every window title.
    application.setApplicationVersion(QString::fromLatin1(kesp::kVersion));
    // The desktop matches the window to its entry, and so to its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.kesp.KESP"));
    QApplication::setWindowIcon(ProgramIcon());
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
