// The window on the offscreen platform: its layout, loading and saving, with
// the open dialog and the error box answered through their test hooks.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <algorithm>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "KESPApplication.h"
#include "KESPForm.h"
#include "TrackFixtures.h"
#include "WindowDriver.h"
#include "sys/Faults.h"

using kesp::testing::ReadFile;
using kesp::testing::TempDir;
using kesp::testing::WriteFile;

Q_DECLARE_METATYPE(std::string)

class KESPFormTest : public QObject, protected WindowDriver {
    Q_OBJECT

private slots:
    void initTestCase() { Start(); }
    void init() { BeforeEach(); }
    void cleanup() { AfterEach(); }

    void layoutFollowsTheClassicWindow() {
        NewWindow(std::nullopt);
        QCOMPARE(form->windowTitle(), QString("KESP ver 2.0"));
        QCOMPARE(form->size(), QSize(192, 277));
        QCOMPARE(form->pos(), QPoint(228, 126));
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!(form->windowFlags() & Qt::WindowMaximizeButtonHint));
        struct Control {
            const char* name;
            QRect geometry;
            const char* caption;
            const char* parent;
        };
        const Control controls[] = {
            {"CB_Aircraftswitching", {16, 8, 121, 17}, "Aircraft switching", "KESPMainForm"},
            {"CB_Labels", {16, 32, 113, 17}, "Labels", "KESPMainForm"},
            {"CB_ExternalViews", {16, 56, 113, 17}, "External views", "KESPMainForm"},
            {"CB_MapView", {16, 80, 113, 17}, "Map view", "KESPMainForm"},
            {"GB_Mapviewfilter", {32, 104, 137, 97}, "Map view filter", "KESPMainForm"},
            {"CB_ViewsFilterMy", {8, 24, 97, 17}, "My plane", "GB_Mapviewfilter"},
            {"CB_ViewsFilterAllied", {8, 48, 97, 17}, "Allied units", "GB_Mapviewfilter"},
            {"CB_ViewsFilterEnemy", {8, 72, 97, 17}, "Enemy units", "GB_Mapviewfilter"},
            {"BT_Open", {24, 216, 57, 25}, "Open", "KESPMainForm"},
            {"BT_Save", {112, 216, 57, 25}, "Save", "KESPMainForm"},
            {"StatusBar1", {0, 258, 192, 19}, "", "KESPMainForm"},
        };
        for (const Control& c : controls) {
            QWidget* widget = Find<QWidget>(c.name);
            QCOMPARE(widget->geometry(), c.geometry);
            QCOMPARE(widget->parentWidget()->objectName(), QString(c.parent));
            if (auto* button = qobject_cast<QAbstractButton*>(widget)) QCOMPARE(button->text(), QString(c.caption));
            if (auto* group = qobject_cast<QGroupBox*>(widget)) QCOMPARE(group->title(), QString(c.caption));
        }
        for (const char* name : {"BT_Open", "BT_Save"}) {
            QVERIFY(!Find<QPushButton>(name)->isDefault());
            QVERIFY(!Find<QPushButton>(name)->autoDefault());
        }

        QStringList order;
        QWidget* widget = Find<QWidget>("BT_Save");
        do {
            if (widget->focusPolicy() & Qt::TabFocus) order << widget->objectName();
            widget = widget->nextInFocusChain();
        } while (widget->objectName() != "BT_Save");
        QCOMPARE(order, QStringList({"BT_Save", "CB_Labels", "CB_ExternalViews", "BT_Open", "CB_Aircraftswitching",
                                     "CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied",
                                     "CB_ViewsFilterEnemy"}));
    }

    void startsWithoutATrack() {
        NewWindow(std::nullopt);
        const Shown shown = Read();
        QCOMPARE(shown.enabled, QStringList({"BT_Open"}));
        QCOMPARE(shown.ticked, QStringList());
        QCOMPARE(shown.status, QString());
        QVERIFY(errors.isEmpty());
        QCOMPARE(TrackFileName, QString());
    }

    void startsOnANameThatIsNoFile() {
        TempDir dir;
        NewWindow(QString::fromStdString(dir / "missing.trk"));
        QCOMPARE(Read().status, QString());
        QCOMPARE(TrackFileName, QString::fromStdString(dir / "missing.trk"));
        QVERIFY(errors.isEmpty());
    }

    void loadsATrack_data() {
        QTest::addColumn<std::string>("contents");
        QTest::addColumn<QStringList>("ticked");
        QTest::addColumn<QStringList>("enabled");
        const QStringList filterBoxes = {"CB_ViewsFilterMy", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"};
        QTest::newRow("1, 0, 1, 1, 6") << FullTrack("1", "0", "1", "1", "6")
                                       << QStringList{"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView",
                                                      "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"}
                                       << QStringList{"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews",
                                                      "CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied",
                                                      "CB_ViewsFilterEnemy", "GB_Mapviewfilter", "BT_Open",
                                                      "BT_Save"};
        QTest::newRow("map view off keeps the filter shown")
            << FullTrack("0", "1", "0", "0", "5")
            << QStringList{"CB_Labels", "CB_ViewsFilterMy", "CB_ViewsFilterEnemy"}
            << QStringList{"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView", "BT_Open",
                           "BT_Save"};
        QTest::newRow("no entries") << Junk(70000) << QStringList{} << QStringList{"BT_Open"};
        QTest::newRow("only the filter") << Junk(100) + Entry("awacsviewfilter", "7") << filterBoxes
                                         << QStringList{"BT_Open", "BT_Save"};
        QTest::newRow("map view on, no filter")
            << Entry("AWACSVIEW", "1") << QStringList{"CB_MapView"}
            << QStringList{"CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy",
                           "GB_Mapviewfilter", "BT_Open", "BT_Save"};
        QTest::newRow("values that are no single character stay disabled")
            << Entry("AircraftSwitching", "10") + Entry("ExternalLabels", "") + Entry("AwacsViewFilter", "12") +
                   Entry("ExternalView", "1")
            << QStringList{"CB_Aircraftswitching", "CB_ExternalViews", "CB_ViewsFilterMy"}
            << QStringList{"CB_ExternalViews", "BT_Open", "BT_Save"};
        QTest::newRow("a marker that ends the file, so nothing can be saved")
            << Junk(10) + "AwacsView=\"" << QStringList{} << QStringList{"BT_Open"};
        // Values this program does not understand are shown by the reading
        // rules, but their boxes cannot be used.
        QTest::newRow("a letter, 5 and a NUL byte for on/off options, 9 for the filter")
            << Entry("AircraftSwitching", "x") + Entry("ExternalLabels", "5") + std::string("ExternalView=\"\0\"", 16) +
                   Entry("AwacsView", "1") + Entry("AwacsViewFilter", "9")
            << QStringList{"CB_MapView", "CB_ViewsFilterMy"}
            << QStringList{"CB_MapView", "GB_Mapviewfilter", "BT_Open", "BT_Save"};
        QTest::newRow("a filter that is no single character, map view on")
            << Entry("AwacsView", "1") + Entry("AwacsViewFilter", "77")
            << QStringList{"CB_MapView", "CB_ViewsFilterMy", "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"}
            << QStringList{"CB_MapView", "GB_Mapviewfilter", "BT_Open", "BT_Save"};
        QTest::newRow("only values not understood, so nothing can be saved")
            << Entry("ExternalLabels", "2") + Entry("AwacsViewFilter", "8") << QStringList{}
            << QStringList{"BT_Open"};
    }

    void loadsATrack() {
        QFETCH(std::string, contents);
        QFETCH(QStringList, ticked);
        QFETCH(QStringList, enabled);
        TempDir dir;
        WriteFile(dir / "Track one.trk", contents);
        NewWindow(QString::fromStdString(dir / "Track one.trk"));
        const Shown shown = Read();
        QCOMPARE(shown.ticked, ticked);
        QCOMPARE(shown.enabled, enabled);
        QCOMPARE(shown.status, QString("Track one.trk"));
        QVERIFY(errors.isEmpty());
    }

    void explainsWhyABoxCannotBeUsed() {
        TempDir dir;
        WriteFile(dir / "t.trk", Entry("ExternalLabels", "") + Entry("AwacsViewFilter", "10") +
                                     Entry("AircraftSwitching", "x") + Entry("AwacsView", "1"));
        NewWindow(QString::fromStdString(dir / "t.trk"));
        QVERIFY(Find<QCheckBox>("CB_Labels")->toolTip().contains("empty"));
        QVERIFY(Find<QGroupBox>("GB_Mapviewfilter")->toolTip().contains("longer than one character"));
        QVERIFY(Find<QCheckBox>("CB_ViewsFilterMy")->toolTip().contains("longer than one character"));
        QCOMPARE(Find<QCheckBox>("CB_Aircraftswitching")->toolTip(),
                 QString("The value \"x\" is neither \"0\" nor \"1\", so it cannot be changed."));
        QCOMPARE(Find<QCheckBox>("CB_ExternalViews")->toolTip(), QString("This track has no \"ExternalView\" entry."));
        QVERIFY(Find<QCheckBox>("CB_MapView")->toolTip().isEmpty());
        QCOMPARE(ViewFiltersPos, -1);
        QCOMPARE(LabelsPos, -1);

        // The next track's boxes start afresh.
        WriteFile(dir / "u.trk", FullTrack("1", "0", "1", "1", "6"));
        Open(QString::fromStdString(dir / "u.trk"));
        for (const QString& name : kBoxes) QVERIFY2(Find<QWidget>(name)->toolTip().isEmpty(), qPrintable(name));
        QVERIFY(Find<QCheckBox>("CB_ViewsFilterMy")->isEnabled());
    }

    void openingASecondTrackForgetsTheFirst() {
        TempDir dir;
        WriteFile(dir / "first.trk", FullTrack("1", "1", "1", "1", "7"));
        WriteFile(dir / "second.trk", Entry("AircraftSwitching", "0") + Entry("AwacsView", "1"));
        NewWindow(QString::fromStdString(dir / "first.trk"));
        QDir::setCurrent(QString::fromStdString(dir.path()));
        Open(QString::fromStdString(dir / "second.trk"));
        const Shown shown = Read();
        QCOMPARE(shown.enabled, (QStringList{"CB_Aircraftswitching", "CB_MapView", "CB_ViewsFilterMy",
                                             "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy", "GB_Mapviewfilter",
                                             "BT_Open", "BT_Save"}));
        QCOMPARE(shown.status, QString("second.trk"));
        QCOMPARE(LabelsPos, -1);
        QCOMPARE(ViewFiltersPos, -1);
    }

    void theOpenDialogOffersTracksAndCancelChangesNothing() {
        TempDir dir;
        WriteFile(dir / "t.trk", FullTrack("1", "0", "1", "1", "6"));
        NewWindow(QString::fromStdString(dir / "t.trk"));
        const Shown before = Read();
        int shownTimes = 0;
        TKESPMainForm::SetOpenDialogHook([&](QFileDialog& dialog) -> std::optional<QString> {
            ++shownTimes;
            [&] {
                QCOMPARE(dialog.windowTitle(), QString("Open LOMAc track file"));
                QCOMPARE(dialog.nameFilters(), QStringList{"LOMAC track file (*.trk)"});
                QCOMPARE(dialog.defaultSuffix(), QString("trk"));
                QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
                QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptOpen);
            }();
            return std::nullopt;
        });
        Click("BT_Open");
        QCOMPARE(shownTimes, 1);
        const Shown after = Read();
        QCOMPARE(after.ticked, before.ticked);
        QCOMPARE(after.enabled, before.enabled);
        QCOMPARE(after.status, before.status);
    }

    void mapViewGovernsTheFilterGroup() {
        TempDir dir;
        WriteFile(dir / "t.trk", FullTrack("1", "0", "1", "1", "6"));
        NewWindow(QString::fromStdString(dir / "t.trk"));
        QVERIFY(Find<QGroupBox>("GB_Mapviewfilter")->isEnabled());
        Click("CB_MapView");
        QVERIFY(!Find<QGroupBox>("GB_Mapviewfilter")->isEnabled());
        Click("CB_ViewsFilterMy");  // cannot be used while the group is disabled
        QVERIFY(!Find<QCheckBox>("CB_ViewsFilterMy")->isChecked());
        Click("CB_MapView");
        QVERIFY(Find<QGroupBox>("GB_Mapviewfilter")->isEnabled());
    }

    void aLoadErrorIsShownInTheErrorBox() {
        TempDir dir;
        const std::string path = dir / "held.trk";
        WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
        {
            // The scans share the file; the first value read wants it alone.
            kesp::testing::LockedByOtherProcess holder(path, false);
            NewWindow(QString::fromStdString(path));
        }
        QCOMPARE(errorTitle, QString("KESP"));
        QCOMPARE(errors, QStringList{QString::fromStdString("Cannot open file " + path + ".")});
        QCOMPARE(Read().status, QString("held.trk"));
        QCOMPARE(Read().enabled, QStringList{"BT_Open"});
        QVERIFY(form->isVisible());
    }

    void errorTextsEndWithAFullStop() {
        QCOMPARE(kesp::app::ErrorBoxText("File not found"), QString("File not found."));
        QCOMPARE(kesp::app::ErrorBoxText("I/O error 32"), QString("I/O error 32."));
        QCOMPARE(kesp::app::ErrorBoxText("Already."), QString("Already."));
        QCOMPARE(kesp::app::ErrorBoxText("Done!"), QString("Done!"));
        QCOMPARE(kesp::app::ErrorBoxText("Why?"), QString("Why?."));  // "?" sorts after "."
        QCOMPARE(kesp::app::ErrorBoxText("(dash)-"), QString("(dash)-"));
    }

    void namesWithSpacesAndNonAsciiLetters() {
        TempDir dir;
        const QString path = QString::fromStdString(dir.path()) + QString::fromUtf8("/Übung mit Flügen ñ.trk");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(FullTrack("1", "0", "1", "1", "6")));
        file.close();
        NewWindow(path);
        QCOMPARE(Read().status, QString::fromUtf8("Übung mit Flügen ñ.trk"));
        QVERIFY(Find<QCheckBox>("CB_Aircraftswitching")->isChecked());
        Click("CB_Aircraftswitching");
        Click("BT_Save");
        QCOMPARE(Read().status, QString::fromUtf8("Saved Übung mit Flügen ñ.trk"));
        QVERIFY(errors.isEmpty());
    }

    // Saving: ticks set by clicks, Save clicked, the file's bytes compared.
    void savesTheTicksInPlace_data() {
        QTest::addColumn<std::string>("before");
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<std::string>("after");
        QTest::newRow("1, 0, 1, 1, 6")
            << FullTrack("0", "1", "0", "0", "1")
            << QStringList{"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView", "CB_ViewsFilterMy",
                           "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy", "BT_Save"}
            << FullTrack("1", "0", "1", "1", "6");
        QTest::newRow("entries not found are not written")
            << Junk(20) + Entry("ExternalLabels", "0") + Junk(20, 7)
            << QStringList{"CB_Aircraftswitching", "CB_Labels", "CB_MapView", "BT_Save"}
            << Junk(20) + Entry("ExternalLabels", "1") + Junk(20, 7);
        QTest::newRow("map view off still writes the filter")
            << FullTrack("1", "1", "1", "1", "0")
            << QStringList{"CB_ViewsFilterAllied", "CB_ViewsFilterEnemy", "CB_MapView", "BT_Save"}
            << FullTrack("1", "1", "1", "0", "6");
        QTest::newRow("saving twice") << FullTrack("1", "1", "1", "1", "7")
                                      << QStringList{"CB_Labels", "CB_ViewsFilterMy", "BT_Save", "BT_Save"}
                                      << FullTrack("1", "0", "1", "1", "6");
        QTest::newRow("values not understood are left alone")
            << Entry("AircraftSwitching", "x") + Entry("ExternalLabels", "5") + Entry("AwacsView", "1") +
                   Entry("AwacsViewFilter", "9")
            << QStringList{"CB_Aircraftswitching", "CB_Labels", "CB_ViewsFilterAllied", "CB_MapView", "BT_Save"}
            << Entry("AircraftSwitching", "x") + Entry("ExternalLabels", "5") + Entry("AwacsView", "0") +
                   Entry("AwacsViewFilter", "9");
        QTest::newRow("a value that is no single character is left alone")
            << Entry("AircraftSwitching", "10") + Entry("ExternalView", "") + Entry("AwacsView", "0")
            << QStringList{"CB_Aircraftswitching", "CB_ExternalViews", "CB_MapView", "BT_Save"}
            << Entry("AircraftSwitching", "10") + Entry("ExternalView", "") + Entry("AwacsView", "1");
    }

    void savesTheTicksInPlace() {
        QFETCH(std::string, before);
        QFETCH(QStringList, clicks);
        QFETCH(std::string, after);
        TempDir dir;
        WriteFile(dir / "t.trk", before);
        NewWindow(QString::fromStdString(dir / "t.trk"));
        for (const QString& name : clicks) Click(name);
        QVERIFY(errors.isEmpty());
        QCOMPARE(ReadFile(dir / "t.trk"), after);
        QCOMPARE(Read().status, QString("Saved t.trk"));
        QVERIFY(Find<QPushButton>("BT_Save")->isEnabled());
    }

    // Generated tracks and random ticks: a save changes exactly the value
    // bytes of the entries that can be written, to the ticks shown.
    void aSaveChangesOnlyValueBytes() {
        struct Placed {
            kesp::Option option;
            std::size_t markerAt;
            bool editable;
        };
        std::mt19937 random(77);
        TempDir dir;
        const std::string path = dir / "g.trk";
        for (int round = 0; round < 40; ++round) {
            std::string contents = Junk(random() % 200, round);
            std::vector<Placed> placed;
            std::vector<kesp::Entry> entries(kesp::kEntries.begin(), kesp::kEntries.end());
            std::shuffle(entries.begin(), entries.end(), random);
            for (const kesp::Entry& entry : entries) {
                if (random() % 5 == 0) continue;  // missing
                if (random() % 3 == 0) {
                    // Straddle the first block boundary.
                    const std::size_t want = 32768 - 1 - random() % entry.marker.size();
                    if (contents.size() < want) contents += Junk(want - contents.size(), round + 100);
                }
                std::string marker(entry.marker);
                for (char& c : marker)
                    if (std::isalpha(static_cast<unsigned char>(c)) && random() % 2) c = static_cast<char>(c ^ 0x20);
                const char* values[] = {"0", "1", "5", "7", "", "10", "x"};
                const std::string value = values[random() % 7];
                placed.push_back({entry.option, contents.size(),
                                  value.size() == 1 && kesp::Understood(entry.encoding,
                                                                        static_cast<unsigned char>(value[0]))});
                contents += marker + value + "\"" + Junk(random() % 100, round + 200);
            }
            WriteFile(path, contents);
            NewWindow(QString::fromStdString(path));
            for (const QString& name : kBoxes)
                if (random() % 2) Click(name);
            Click("BT_Save");
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join("; ")));

            std::string expected = contents;
            for (const Placed& p : placed) {
                const kesp::Entry& entry = kesp::EntryFor(p.option);
                const std::size_t valueAt = p.markerAt + entry.marker.size();
                if (!p.editable) continue;
                if (p.option == kesp::Option::MapViewFilter) {
                    expected[valueAt] = static_cast<char>(
                        '0' + kesp::DigitFromFilter({Find<QCheckBox>("CB_ViewsFilterMy")->isChecked(),
                                                     Find<QCheckBox>("CB_ViewsFilterAllied")->isChecked(),
                                                     Find<QCheckBox>("CB_ViewsFilterEnemy")->isChecked()}));
                } else {
                    const char* boxes[] = {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_MapView"};
                    auto* box = Find<QCheckBox>(boxes[static_cast<int>(p.option)]);
                    QVERIFY(box->isEnabled());
                    expected[valueAt] = box->isChecked() ? '1' : '0';
                }
            }
            const std::string after = ReadFile(path);
            QCOMPARE(after.size(), contents.size());
            QVERIFY2(after == expected, qPrintable(QString("round %1").arg(round)));
        }
    }

    // Another program switched Labels off after the load: a save of other
    // ticks must not switch it on again, nor write anything else.
    void aValueChangedByAnotherProgramIsNotReverted() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, FullTrack("0", "1", "1", "1", "6"));
        NewWindow(QString::fromStdString(path));
        Click("CB_Aircraftswitching");
        Click("BT_Save");  // this window's own write is no change by another
        QCOMPARE(Read().status, QString("Saved t.trk"));
        const std::string changed = FullTrack("1", "0", "1", "1", "6");
        WriteFile(path, changed);
        Click("CB_ExternalViews");
        Click("BT_Save");
        QCOMPARE(errors, QStringList{QString::fromStdString(kesp::ChangedSinceOpenedMessage(path) + ".")});
        QCOMPARE(ReadFile(path), changed);
        QCOMPARE(Read().status, QString("Saved t.trk"));

        // Opened again, the window shows the change and saves from there.
        errors.clear();
        Open(QString::fromStdString(path));
        QVERIFY(!Find<QCheckBox>("CB_Labels")->isChecked());
        Click("CB_ExternalViews");
        Click("BT_Save");
        QVERIFY(errors.isEmpty());
        QCOMPARE(ReadFile(path), FullTrack("1", "0", "0", "1", "6"));
    }

    void aTrackRecordedAnewIsNotWritten() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
        NewWindow(QString::fromStdString(path));
        const std::string replacement = Junk(1000, 9) + FullTrack("0", "0", "0", "0", "0");
        WriteFile(path, replacement);
        Click("CB_Labels");
        Click("BT_Save");
        QCOMPARE(errors, QStringList{QString::fromStdString(kesp::ChangedSinceOpenedMessage(path) + ".")});
        QCOMPARE(ReadFile(path), replacement);
        QCOMPARE(Read().status, QString("t.trk"));
    }

    void aTrackThatIsGoneIsReported() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
        NewWindow(QString::fromStdString(path));
        QVERIFY(::unlink(path.c_str()) == 0);
        Click("BT_Save");
        QCOMPARE(errors, QStringList{QString::fromStdString(kesp::GoneMessage(path) + ".")});
        QCOMPARE(Read().status, QString("t.trk"));
        QVERIFY(!QFile::exists(QString::fromStdString(path)));
    }

    void aTrackHeldByAnotherProcessIsNotWritten() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        const std::string before = FullTrack("1", "0", "1", "1", "6");
        WriteFile(path, before);
        NewWindow(QString::fromStdString(path));
        Click("CB_Labels");
        {
            kesp::testing::LockedByOtherProcess holder(path, false);
            Click("BT_Save");
        }
        QCOMPARE(errors, QStringList{QString::fromStdString("Cannot open file " + path + ".")});
        QCOMPARE(ReadFile(path), before);
        QCOMPARE(Read().status, QString("t.trk"));
    }

    void aReadOnlyTrackIsNotWritten() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        const std::string before = FullTrack("1", "0", "1", "1", "6");
        WriteFile(path, before);
        ::chmod(path.c_str(), 0644);
        NewWindow(QString::fromStdString(path));
        Click("CB_Labels");
        const int status = kesp::testing::RunAsNobody([&] {
            Click("BT_Save");
            const bool reported = errors == QStringList{QString::fromStdString("Cannot open file " + path + ".")};
            return reported && Read().status == "t.trk" ? 0 : 1;
        });
        QCOMPARE(status, 0);
        QCOMPARE(ReadFile(path), before);
    }

    void aFailedWriteIsNeverReportedAsSaved_data() {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("outcome");  // what the error says was written
        using kesp::sys::faults::Call;
        QTest::newRow("first write") << static_cast<int>(Call::Write) << 1 << "nothing was written.";
        QTest::newRow("third write") << static_cast<int>(Call::Write) << 3
                                     << "2 of the 5 values were written before it.";
        QTest::newRow("the flush") << static_cast<int>(Call::Sync) << 1
                                   << "the values were written but may not have reached the disk.";
        QTest::newRow("the close") << static_cast<int>(Call::Close) << 1
                                   << "the values were written but may not have reached the disk.";
        QTest::newRow("the seek to the second value") << static_cast<int>(Call::Seek) << 7
                                                      << "1 of the 5 values were written before it.";
    }

    void aFailedWriteIsNeverReportedAsSaved() {
        QFETCH(int, call);
        QFETCH(int, nth);
        QFETCH(QString, outcome);
        TempDir dir;
        const std::string path = dir / "t.trk";
        const std::string before = FullTrack("1", "1", "1", "1", "7");
        WriteFile(path, before);
        NewWindow(QString::fromStdString(path));
        for (const QString& name : kBoxes) Click(name);
        kesp::sys::faults::Arm(nth, kesp::sys::faults::Fault::Fail, static_cast<kesp::sys::faults::Call>(call));
        Click("BT_Save");
        QVERIFY(kesp::sys::faults::Fired());
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors[0], QString::fromStdString("Cannot write file " + path + ": I/O error 5; ") + outcome);
        QCOMPARE(Read().status, QString("t.trk"));
        // Each value byte is old or new; nothing else changed.
        const std::string after = ReadFile(path);
        const std::string saved = FullTrack("0", "0", "0", "0", "0");
        QCOMPARE(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            QVERIFY(after[i] == before[i] || after[i] == saved[i]);
    }
};

QTEST_MAIN(KESPFormTest)
#include "KESPFormTest.moc"
