// Drives the Qt window on the offscreen platform for tests: finds controls by
// object name, clicks them, answers the open dialog, and collects what the
// error box would have shown.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KESPWindow.h"

struct Shown {
    std::vector<std::string> ticked;   // check boxes ticked, in the order of kBoxes
    std::vector<std::string> enabled;  // controls that can be used, in the order of kControls
    QString status;
};

class WindowDriver {
protected:
    std::unique_ptr<TKESPQtWindow> form;
    QStringList errors;  // texts of the error boxes shown
    QString errorTitle;

    void Start();       // once, before the first test
    void BeforeEach();  // clears the errors and the file layer's hook
    void AfterEach();

    template <typename T>
    T* Find(const QString& name) {
        T* widget = form->findChild<T*>(name);
        if (!widget) qFatal("no control named %s", qPrintable(name));
        return widget;
    }

    void NewWindow(const std::optional<std::string>& argument);  // starts as the program does
    Shown Read();
    void Click(const QString& name);
    void Open(const QString& path);  // through the Open button and its dialog
};
