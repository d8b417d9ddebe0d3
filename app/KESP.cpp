// The program's entry: the application object, the main window, the loop.
#include <QApplication>
#include <cstdio>
#include <optional>
#include <string>

#include "KESPApplication.h"
#include "KESPWindow.h"

int main(int argc, char* argv[]) {
    // The first argument is the track, byte for byte, whatever it looks like:
    // Qt sees none of the arguments, so none can be taken for one of its options.
    const std::optional<std::string> track = argc > 1 ? std::optional<std::string>(argv[1]) : std::nullopt;
    // Without a display Qt would abort with its advice to reinstall.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fputs("kesp: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set)\n", stderr);
        return 1;
    }
    int qtArgc = 1;
    std::optional<kesp::app::NoRuntimeFolderMade> startUp;
    startUp.emplace();
    QApplication application(qtArgc, argv);
    startUp.reset();
    kesp::app::InitialiseApplication(application);
    TKESPQtWindow KESPMainForm;
    // An error in the start-up load is shown, and the window still opens.
    KESPMainForm.FormCreate(track);
    KESPMainForm.show();
    return application.exec();
}
