// The Qt window on the offscreen platform: its layout and tab order, the
// cases every window shares driven by real clicks, the open dialog's
// settings, and what only Qt shows (decoded names, tooltips, the error box).
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QUrl>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "kesp/FileError.h"
#include "FormCases.h"
#include "KESPApplication.h"
#include "KESPVersion.h"
#include "KESPWindow.h"
#include "TrackFixtures.h"
#include "WindowDriver.h"

using kesp::testing::Entry;
using kesp::testing::FullTrack;
using kesp::testing::ReadFile;
using kesp::testing::TempDir;
using kesp::testing::WriteFile;
using Names = std::vector<std::string>;

namespace {
// Puts "; " after each entry, the last one too: {"a", "b"} becomes "a; b; " and an empty list
// becomes an empty string. The result is used only as the message of a failed check.
std::string Joined(const Names& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "; ";
    return text;
}
}  // namespace

// The case structs travel from the _data slots to the tests inside a QVariant, which needs each
// type declared as a metatype. The macro has to stand outside any namespace and before the first
// addColumn or QFETCH of that type.
Q_DECLARE_METATYPE(kesp::testing::LoadCase)
Q_DECLARE_METATYPE(kesp::testing::SaveCase)
Q_DECLARE_METATYPE(kesp::testing::TracksCase)
Q_DECLARE_METATYPE(kesp::testing::ListCase)
Q_DECLARE_METATYPE(kesp::testing::HintsCase)

class KESPWindowTest : public QObject, protected WindowDriver {
    Q_OBJECT

private slots:
    // Runs once before the first test. It sets the error box hook, which then stays in force for
    // the whole run unless a test replaces it.
    void initTestCase() { Initialise(); }
    // Qt Test calls init and cleanup around every test, and around every row of a test with data,
    // so each row gets its own window and an empty error list.
    void init() { BeforeEach(); }
    void cleanup() { AfterEach(); }

    // Checks the window against the control table, row by row. Geometry is relative to the parent,
    // so a control in the group box has its place counted from that box and not from the window.
    void layoutFollowsTheClassicWindow() {
        Start(std::nullopt);
        QCOMPARE(form->windowTitle(), QString::fromStdString(kesp::testing::TitleOfVersion(kesp::kVersion)));
        QCOMPARE(form->size(), QSize(192, 277));
        QCOMPARE(form->pos(), QPoint(228, 126));
        // Equal minimum and maximum sizes mean that the user cannot resize the window while no
        // list is shown.
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        for (const kesp::form::ControlRow& c : kesp::form::kControls) {
            QWidget* widget = Find<QWidget>(c.name);
            QCOMPARE(widget->geometry(), QRect(c.place.left, c.place.top, c.place.width, c.place.height));
            QCOMPARE(widget->parentWidget()->objectName(), QString(c.inGroup ? "GB_Mapviewfilter" : "KESPMainForm"));
            // Check boxes and push buttons are both QAbstractButton. The cast gives null for other
            // widgets, which then skip the caption check; the group box keeps its text as a title
            // and is handled on the next line.
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), QString(c.caption));
            if (auto* group = qobject_cast<QGroupBox*>(widget)) QCOMPARE(group->title(), QString(c.caption));
        }
        // In a dialog, Enter presses a default or auto-default button. Neither button may have
        // that role, so that Enter does not open or save by surprise.
        for (const char* name : {"BT_Open", "BT_Save"}) {
            QVERIFY(!Find<QPushButton>(name)->isDefault());
            QVERIFY(!Find<QPushButton>(name)->autoDefault());
        }

        // The focus chain is a ring through all widgets of the window, with those that Tab skips
        // among them, so only widgets with Qt::TabFocus are collected. The walk starts at BT_Save
        // and ends on coming back to it; do-while is needed because the end condition is already
        // true at the start. Disabled controls count as well, since the focus policy does not
        // depend on the enabled state.
        Names order;
        QWidget* widget = Find<QWidget>("BT_Save");
        do {
            if (widget->focusPolicy() & Qt::TabFocus) order.push_back(widget->objectName().toStdString());
            widget = widget->nextInFocusChain();
        } while (widget->objectName() != "BT_Save");
        QCOMPARE(order, kesp::testing::kTabStops);
    }

    // The sizes Windows asks an icon for, which the window carries too.
    void theWindowHasTheProgramsIconAtEverySize() {
        Start(std::nullopt);
        const QIcon icon = form->windowIcon();
        QVERIFY(!icon.isNull());
        const QList<QSize> sizes = icon.availableSizes();
        // Both checks are needed: pixmap() can shrink a larger image to the size asked for, so
        // only availableSizes() shows that the icon has an image of its own for that size.
        for (const int side : {16, 20, 24, 32, 40, 48, 64, 256}) {
            QVERIFY2(sizes.contains(QSize(side, side)), qPrintable(QStringLiteral("no %1 px icon").arg(side)));
            QCOMPARE(icon.pixmap(QSize(side, side)).size(), QSize(side, side));
        }
    }

    // With no track the Open button is the one enabled control, nothing is ticked, the status line
    // is empty and no error box has appeared.
    void startsWithoutATrack() {
        Start(std::nullopt);
        const kesp::testing::Shown shown = Read();
        QCOMPARE(shown.enabled, Names{"BT_Open"});
        QCOMPARE(shown.ticked, Names{});
        QCOMPARE(shown.status, std::string());
        QVERIFY(errors.isEmpty());
    }

    // Fills one row per shared case. The column name "c" must be the same as the variable name in
    // QFETCH, which looks the value up by that name and type.
    void loadsATrack_data() {
        QTest::addColumn<kesp::testing::LoadCase>("c");
        for (const auto& c : kesp::testing::LoadCases()) QTest::newRow(c.name) << c;
    }

    void loadsATrack() {
        QFETCH(kesp::testing::LoadCase, c);
        // The shared case drives this window and returns one text per difference it finds, so an
        // empty list is a pass and a failure reports all of them together.
        const Names differences = RunLoadCase(*this, c);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    void savesTheTicksInPlace_data() {
        QTest::addColumn<kesp::testing::SaveCase>("c");
        for (const auto& c : kesp::testing::SaveCases()) QTest::newRow(c.name) << c;
    }

    void savesTheTicksInPlace() {
        QFETCH(kesp::testing::SaveCase, c);
        const Names differences = RunSaveCase(*this, c);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    void hintsAreTooltips() {
        TempDir dir;
        // One track gives three different hints: "x" is a value that is no switch, AwacsViewFilter
        // has a number the filter boxes cannot show, and ExternalLabels is left out altogether.
        WriteFile(dir / "t.trk", Entry("AircraftSwitching", "x") + Entry("AwacsView", "1") + Entry("AwacsViewFilter", "9"));
        Start(dir / "t.trk");
        QCOMPARE(Find<QCheckBox>("CB_Aircraftswitching")->toolTip(),
                 QString("The value \"x\" is neither \"0\" nor \"1\", so it cannot be changed."));
        QCOMPARE(Find<QCheckBox>("CB_Labels")->toolTip(), QString("This track has no \"ExternalLabels\" entry."));
        QVERIFY(Find<QGroupBox>("GB_Mapviewfilter")->toolTip().contains("\"9\""));
        // The group can be used with Map view on, its boxes cannot.
        QVERIFY(Find<QGroupBox>("GB_Mapviewfilter")->isEnabled());
        QVERIFY(!Find<QCheckBox>("CB_ViewsFilterMy")->isEnabled());
    }

    void theOpenDialogsSettingsAndWhereItStarts() {
        TempDir dir;
        WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
        // The first dialog has no earlier track to start from, so the current directory is made a
        // known folder that startedAt[0] can be compared with.
        QDir::setCurrent(QString::fromStdString(dir.path()));
        Start(std::nullopt);
        QStringList startedAt;
        // What the user answers in the dialog. The hook reads it by reference, so changing it
        // between clicks changes the next answer; an empty list is a cancel.
        QStringList answer;
        TQtOpenDialog::SetHook([&](QFileDialog& dialog) -> QStringList {
            // QCOMPARE leaves its function with a plain return, which does not compile in a lambda
            // that returns a QStringList. The inner lambda returns nothing, so the checks can
            // stand there; if one fails, the test is marked as failed and the hook still goes on
            // to give its answer.
            [&] {
                QCOMPARE(dialog.windowTitle(), QString("Open LOMAc track file"));
                QCOMPARE(dialog.nameFilters(), QStringList{"LOMAC track file (*.trk)"});
                QCOMPARE(dialog.defaultSuffix(), QString("trk"));
                QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFiles);
                QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
            }();
            // Taken before the hook moves the dialog, so it holds what the window itself had set.
            // The form is "folder|file", with nothing after the bar when no file is selected.
            startedAt << dialog.directory().absolutePath() + "|" + dialog.selectedFiles().value(0);
            // Where the user wanders and then cancels must not count.
            dialog.setDirectory(QDir::rootPath());
            dialog.selectFile(QStringLiteral("elsewhere.trk"));
            return answer;
        });
        // Four openings follow: a cancel, a choice of a.trk, and two more cancels. Each one
        // records where it started, so every start shows the effect of the opening before it.
        Click("BT_Open");  // cancelled
        QCOMPARE(Read().enabled, Names{"BT_Open"});
        answer = {QString::fromStdString(dir / "a.trk")};
        Click("BT_Open");
        answer.clear();
        Click("BT_Open");  // cancelled
        // The answer is still empty, so this is a cancel as well. It is needed to see where the
        // dialog starts after the cancel before it.
        Click("BT_Open");
        const QString folder = QString::fromStdString(dir.path());
        QCOMPARE(startedAt.size(), 4);
        QVERIFY2(startedAt[0].startsWith(folder + "|"), qPrintable(startedAt[0]));
        // After a cancel the file the user had wandered to must not come back.
        QVERIFY2(!startedAt[1].contains("elsewhere"), qPrintable(startedAt[1]));
        // After a.trk was opened, the dialog starts in its folder with that file selected, and the
        // cancel in between does not change that for the last opening.
        QCOMPARE(startedAt[2], folder + "|" + folder + "/a.trk");
        QCOMPARE(startedAt[3], folder + "|" + folder + "/a.trk");
        // The two cancels at the end leave the loaded track in place.
        QCOMPARE(Status(), QString("a.trk"));
    }

    // Qt's dialog writes its history into Qt's settings file when it closes;
    // with KESP that file cannot be made, in the user's folders or anywhere.
    void theOpenDialogWritesNoSettingsFile() {
        TempDir dir;
        WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
        // Asks Qt where its own settings would go in this process. It has to run after Initialise,
        // so that it sees the paths the program works with; asking for the name does not create
        // the file.
        const QString settingsFile = QSettings(QSettings::UserScope, QStringLiteral("QtProject")).fileName();
        const QString usual = QDir::homePath() + "/.config/QtProject.conf";
        const QFileInfo before(usual);
        Start(std::nullopt);
        // The dialog is moved to the folder first, so that it has something to remember when it
        // closes.
        TQtOpenDialog::SetHook([&](QFileDialog& dialog) -> QStringList {
            dialog.setDirectory(QString::fromStdString(dir.path()));
            return {QString::fromStdString(dir / "a.trk")};
        });
        Click("BT_Open");
        QCOMPARE(Status(), QString("a.trk"));
        QVERIFY2(!settingsFile.startsWith(QDir::homePath()), qPrintable(settingsFile));
        QVERIFY2(!QFileInfo::exists(settingsFile), qPrintable(settingsFile));
        const QFileInfo after(usual);
        QCOMPARE(after.exists(), before.exists());
        if (before.exists()) QCOMPARE(after.lastModified(), before.lastModified());
    }

    void anErrorIsShownInTheErrorBoxAfterTheWindowIsDrawn() {
        TempDir dir;
        const std::string path = dir / "held.trk";
        WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
        QString statusWhenShown;
        // Takes the place of the driver's hook to note, besides the title and text, what the
        // status line says at the moment the box appears. That tells whether the window was drawn
        // before the error was shown.
        kesp::app::SetErrorBoxHook([&](QMessageBox& box) {
            errorTitle = box.windowTitle();
            errors << box.text();
            if (form) statusWhenShown = Find<QStatusBar>("StatusBar1")->currentMessage();
        });
        Start(std::nullopt);
        {
            // The file is held only for this block, which covers the whole attempt to open it.
            kesp::testing::LockedByOtherProcess holder(path, kesp::testing::Hold::ForReading);
            Open({QString::fromStdString(path)});
        }
        // Puts the driver's hook back, because the one above refers to a local variable that is
        // gone when the test returns. This comes before the first check, since a failed QCOMPARE
        // returns at once and would skip it.
        Initialise();
        QCOMPARE(errorTitle, QString("KESP"));
        QCOMPARE(errors, QStringList{QString::fromStdString("Cannot open file " + path + ". " +
                                                             kesp::testing::kHeldText + ".")});
        // The status line already names the file although it could not be opened; the controls
        // still stay as they are without a track.
        QCOMPARE(statusWhenShown, QString("held.trk"));
        QCOMPARE(Read().enabled, Names{"BT_Open"});
    }

    void namesAreShownDecoded() {
        TempDir dir;
        const QString path = QString::fromStdString(dir.path()) + QString::fromUtf8("/Übung mit Flügen ñ.trk");
        // Made with QFile, which encodes the name for the file system itself. The window is then
        // given the same bytes through encodeName, as it would get them on a command line.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(FullTrack("1", "0", "1", "1", "6")));
        file.close();
        Start(QFile::encodeName(path).toStdString());
        QCOMPARE(Status(), QString::fromUtf8("Übung mit Flügen ñ.trk"));
        Click("CB_Aircraftswitching");
        Click("BT_Save");
        QCOMPARE(Status(), QString::fromUtf8("Saved Übung mit Flügen ñ.trk"));
        QVERIFY(errors.isEmpty());
    }

    // A drop counts only if every URL in it is a local file or folder; one web address among them
    // turns all of it away.
    void dropsLocalFilesOnly() {
        TempDir dir;
        WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
        WriteFile(dir / "b.trk", FullTrack("0", "0", "1", "1", "6"));
        Start(std::nullopt);
        // Whether the window takes the drag, and then the drop.
        auto drop = [&](const QList<QUrl>& urls) {
            QMimeData data;
            data.setUrls(urls);
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(form.get(), &enter);
            QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
            QApplication::sendEvent(form.get(), &dropped);
            return enter.isAccepted();
        };
        const QUrl a = QUrl::fromLocalFile(QString::fromStdString(dir / "a.trk"));
        const QUrl b = QUrl::fromLocalFile(QString::fromStdString(dir / "b.trk"));
        QVERIFY(!drop({QUrl(QStringLiteral("https://example.org/a.trk"))}));
        QVERIFY(!drop({QUrl::fromLocalFile(QString::fromStdString(dir.path())), QUrl(QStringLiteral("https://example.org/"))}));
        QVERIFY(!drop({a, QUrl(QStringLiteral("https://example.org/b.trk"))}));
        // None of the three refused drops has loaded anything, not even a.trk, which was the first
        // URL of the last one.
        QCOMPARE(Status(), QString());
        QVERIFY(drop({a}));
        QCOMPARE(Status(), QString("a.trk"));
        QVERIFY(Find<QPushButton>("BT_Save")->isEnabled());
        // a.trk is open already and is dropped again together with b.trk, yet the count is 2 and
        // not 3.
        QVERIFY(drop({a, b}));
        QCOMPARE(Status(), QString("2 tracks"));
        // The tracks differ only in the first value, "1" against "0", so that one box is mixed.
        QCOMPARE(Read().mixed, Names{"CB_Aircraftswitching"});
        // A folder opens the tracks in it.
        WriteFile(dir / "c.trk", FullTrack("1", "1", "1", "1", "6"));
        QVERIFY(drop({QUrl::fromLocalFile(QString::fromStdString(dir.path()))}));
        QCOMPARE(Status(), QString("3 tracks"));
        QCOMPARE(Read().mixed, (Names{"CB_Aircraftswitching", "CB_Labels"}));
        QVERIFY(errors.isEmpty());
    }

    void severalTracksThroughTheOpenDialog() {
        TempDir dir;
        WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
        WriteFile(dir / "b.trk", FullTrack("1", "1", "1", "1", "6"));
        Start(std::nullopt);
        Open({QString::fromStdString(dir / "a.trk"), QString::fromStdString(dir / "b.trk")});
        QCOMPARE(Status(), QString("2 tracks"));
        // Here the second value differs, "0" against "1", while the first is "1" in both.
        QCOMPARE(Read().mixed, Names{"CB_Labels"});
        QVERIFY(errors.isEmpty());
    }

    void tracksCases_data() {
        QTest::addColumn<kesp::testing::TracksCase>("c");
        for (const auto& c : kesp::testing::TracksCases()) QTest::newRow(c.name) << c;
    }

    void tracksCases() {
        QFETCH(kesp::testing::TracksCase, c);
        const Names differences = RunTracksCase(*this, c);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    void listCases_data() {
        QTest::addColumn<kesp::testing::ListCase>("c");
        for (const auto& c : kesp::testing::ListCases()) QTest::newRow(c.name) << c;
    }

    void listCases() {
        QFETCH(kesp::testing::ListCase, c);
        const Names differences = RunListCase(*this, c);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    void aFolderOpensTheTracksBelowIt() {
        const Names differences = RunFolderCase(*this);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    void namesOfOneTrackAreCountedInTheStatusLine() {
        const Names differences = RunMergedNamesCase(*this);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    void aLongNameIsShortenedInTheMiddle() {
        const Names differences = RunLongNameCase(*this);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    // With the list the window can be made larger: the list takes what it
    // gains, the controls stay where they are.
    void theListGrowsWithTheWindow() {
        TempDir dir;
        WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
        WriteFile(dir / "b.trk", FullTrack("0", "0", "1", "1", "6"));
        StartWith({dir / "a.trk", dir / "b.trk"});
        auto* list = Find<QWidget>("LV_Tracks");
        // The list begins at x = 192, the full width of the window without a list, so it stands to
        // the right of all the controls.
        const QRect before(192, 8, 440, 261);
        QCOMPARE(list->geometry(), before);
        form->resize(form->width() + 100, form->height() + 50);
        // The new layout may come only with later events, so the check is repeated until it holds
        // or times out. Only the right and bottom edges move: 440 by 261 becomes 540 by 311.
        QTRY_COMPARE(list->geometry(), before.adjusted(0, 0, 100, 50));
        QCOMPARE(Find<QWidget>("BT_Save")->geometry(), QRect(112, 216, 57, 25));
    }

    void hintsCases_data() {
        QTest::addColumn<kesp::testing::HintsCase>("c");
        for (const auto& c : kesp::testing::HintsCases()) QTest::newRow(c.name) << c;
    }

    void hintsCases() {
        QFETCH(kesp::testing::HintsCase, c);
        const Names differences = RunHintsCase(*this, c);
        QVERIFY2(differences.empty(), Joined(differences).c_str());
    }

    // The mixed state is Qt's own third state; a click leaves it, the box
    // then takes two states until a click on it clear makes it mixed again.
    void aMixedBoxIsQtsThirdState() {
        TempDir dir;
        WriteFile(dir / "a.trk", FullTrack("1", "0", "1", "1", "6"));
        WriteFile(dir / "b.trk", FullTrack("0", "0", "1", "1", "6"));
        // This track has no AircraftSwitching entry, so it counts in the "of 3 tracks" part of the
        // hint but in neither the on nor the off count.
        WriteFile(dir / "c.trk", Entry("ExternalLabels", "1"));
        StartWith({dir / "a.trk", dir / "b.trk", dir / "c.trk"});
        auto* box = Find<QCheckBox>("CB_Aircraftswitching");
        QVERIFY(box->isTristate());
        QCOMPARE(box->checkState(), Qt::PartiallyChecked);
        QCOMPARE(box->toolTip(), QString("On in 1, off in 1. In 2 of 3 tracks; 1 has no such entry."));
        QCOMPARE(Find<QCheckBox>("CB_ViewsFilterMy")->toolTip(),
                 QString("On in 0, off in 2. In 2 of 3 tracks; 1 has no such entry."));
        // All three tracks have this entry, so the hint leaves out the sentence about missing
        // ones.
        QCOMPARE(Find<QCheckBox>("CB_Labels")->toolTip(), QString("On in 1, off in 2."));
        // The states after each click, starting from mixed: on, off, mixed, on. Tristate must be
        // set only while the box is mixed; otherwise Qt's own cycle would take a click on a clear
        // box or a ticked one through other states.
        const std::vector<Qt::CheckState> states = {Qt::Checked, Qt::Unchecked, Qt::PartiallyChecked, Qt::Checked};
        for (Qt::CheckState state : states) {
            Click("CB_Aircraftswitching");
            QCOMPARE(box->checkState(), state);
            QCOMPARE(box->isTristate(), state == Qt::PartiallyChecked);
        }
        QVERIFY(errors.isEmpty());
    }

    // A name that is no UTF-8 is a valid POSIX name all the same: its bytes
    // are taken as they are.
    void aNameThatIsNoUtf8Loads() {
        TempDir dir;
        // The byte 0xFF never occurs in UTF-8, so decoding this name and encoding it again would
        // not give the same bytes and the file would not be found.
        const std::string path = dir / "Flug \xe4\xff.trk";
        WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
        Start(path);
        QVERIFY(errors.isEmpty());
        QVERIFY(Find<QCheckBox>("CB_Aircraftswitching")->isChecked());
        Click("CB_Aircraftswitching");
        Click("BT_Save");
        QVERIFY(errors.isEmpty());
        // Read back under the same bytes: the save went to this very file and changed the one
        // value that was clicked from "1" to "0".
        QCOMPARE(ReadFile(path), FullTrack("0", "0", "1", "1", "6"));
    }
};

// Makes the QApplication and runs the private slots as tests. The class is defined in a .cpp file,
// so the code moc generates for it has to be included after it.
QTEST_MAIN(KESPWindowTest)
#include "KESPWindowTest.moc"
