// The program's entry: the application object, the main window, the loop.
#include <QApplication>
#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "KESPApplication.h"
#include "KESPWindow.h"

int main(int argc, char* argv[]) {
    // Every argument is a track, byte for byte, whatever it looks like: Qt
    // sees none of the arguments, so none can be taken for one of its options.
    const std::vector<std::string> tracks(argv + (argc > 0 ? 1 : 0), argv + argc);
    // Without a display Qt would abort with its advice to reinstall.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("kesp: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)\n", stderr);
        return 1;
    }
#ifdef SIGXFSZ
    // A save past the process's file-size limit (ulimit -f) fails with EFBIG
    // and the window says so, instead of the signal ending the window.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    int qtArgc = 1;
    std::optional<kesp::app::NoRuntimeFolderMade> startUp;
    startUp.emplace();
    QApplication application(qtArgc, argv);
    startUp.reset();
    kesp::app::InitialiseApplication(application);
    TKESPQtWindow KESPMainForm;
    // An error in the start-up load is shown, and the window still opens.
    KESPMainForm.FormCreate(tracks);
    KESPMainForm.show();
    return application.exec();
}
