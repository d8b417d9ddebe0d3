// Drives the window on the offscreen platform for tests: finds controls by
// object name, clicks them, answers the open dialog, and collects what the
// error box would have shown. Also the tracks the tests load.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>

#include "KESPForm.h"

// Binary data with NUL bytes, as around the entries of a real track; it
// holds no '="', so no entry by accident.
std::string Junk(std::size_t length, unsigned variant = 1);
std::string Entry(const char* name, const char* value);
// The five entries among junk, the first before the first block boundary and
// the others after it.
std::string FullTrack(const char* aircraft, const char* labels, const char* external, const char* map,
                      const char* filter);

extern const QStringList kBoxes;  // the seven check boxes

struct Shown {
    QStringList ticked;   // check boxes ticked
    QStringList enabled;  // controls that can be used (the filter boxes only while their group can)
    QString status;
};

class WindowDriver {
protected:
    std::unique_ptr<TKESPMainForm> form;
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

    void NewWindow(const std::optional<QString>& argument);  // starts as the program does
    Shown Read();
    void Click(const QString& name);
    void Open(const QString& path);  // through the Open button and its dialog
};
