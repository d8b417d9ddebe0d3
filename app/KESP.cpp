// The program's entry: the application object, the main window, the loop.
#include <QApplication>
#include <optional>

#include "KESPApplication.h"
#include "KESPForm.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    kesp::app::InitialiseApplication(application);
    TKESPMainForm KESPMainForm;
    const QStringList arguments = QCoreApplication::arguments();
    // An error in the start-up load is shown, and the window still opens.
    kesp::app::Guarded([&] {
        KESPMainForm.FormCreate(arguments.size() > 1 ? std::optional<QString>(arguments.at(1)) : std::nullopt);
    });
    KESPMainForm.show();
    return application.exec();
}
