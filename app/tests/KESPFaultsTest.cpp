// The window against a failing disk and hostile paths: a failure injected at
// every system call of a whole load and a whole save, and paths that are no
// track at all. Whatever happens, the user gets a clear text, no descriptor
// is left open on the track, nothing hangs and every value byte is old or new.
// (Descriptors are counted on the test's directory only: Qt's file dialog
// watches folders from a thread of its own.)
#include <QCheckBox>
#include <QTest>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "TrackFixtures.h"
#include "WindowDriver.h"
#include "sys/Faults.h"

using kesp::sys::faults::Fault;
using kesp::testing::ReadFile;
using kesp::testing::TempDir;
using kesp::testing::WriteFile;

namespace {

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::Fail: return "failure";
    case Fault::Interrupt: return "interruption";
    case Fault::ShortRead: return "short read";
    case Fault::Action: return "action";
    }
    return "?";
}

// Every byte is as before or as after a complete save.
bool OldOrNew(const std::string& now, const std::string& before, const std::string& saved) {
    if (now.size() != before.size()) return false;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i] != before[i] && now[i] != saved[i]) return false;
    return true;
}

}  // namespace

class KESPFaultsTest : public QObject, protected WindowDriver {
    Q_OBJECT

private slots:
    void initTestCase() { Start(); }
    void init() { BeforeEach(); }
    void cleanup() { AfterEach(); }

    void aFaultAtAnyCallOfALoad() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        const std::string track = FullTrack("1", "0", "1", "1", "6");
        WriteFile(path, track);
        NewWindow(std::nullopt);
        Open(QString::fromStdString(path));
        const Shown clean = Read();

        for (Fault fault : {Fault::Fail, Fault::Interrupt, Fault::ShortRead}) {
            long nth = 1;
            for (;; ++nth) {
                BeforeEach();
                NewWindow(std::nullopt);
                const int descriptors = kesp::testing::OpenDescriptorCount(dir.path());
                kesp::sys::faults::Arm(nth, fault);
                Open(QString::fromStdString(path));
                const bool fired = kesp::sys::faults::Fired();
                kesp::sys::faults::Disarm();
                const QString where = QString("%1 at call %2").arg(FaultName(fault)).arg(nth);
                QVERIFY2(kesp::testing::OpenDescriptorCount(dir.path()) == descriptors, qPrintable(where));
                QVERIFY2(ReadFile(path) == track, qPrintable(where));
                if (!fired) break;
                const Shown shown = Read();
                QCOMPARE(shown.status, QString("t.trk"));
                if (fault == Fault::Fail) {
                    QVERIFY2(errors.size() == 1 && errors[0].endsWith('.'), qPrintable(where + ": " + errors.join("; ")));
                } else {
                    QVERIFY2(errors.isEmpty(), qPrintable(where + ": " + errors.join("; ")));
                    // Interrupted calls are restarted, short reads followed by the next.
                    QCOMPARE(shown.enabled, clean.enabled);
                }
            }
            QVERIFY2(nth > 20, "a load makes more calls than that");
        }
    }

    void aFaultAtAnyCallOfASave() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        const std::string before = FullTrack("1", "0", "1", "1", "6");
        const std::string saved = FullTrack("0", "1", "0", "1", "1");
        for (Fault fault : {Fault::Fail, Fault::Interrupt, Fault::ShortRead}) {
            long nth = 1;
            for (;; ++nth) {
                BeforeEach();
                WriteFile(path, before);
                NewWindow(QString::fromStdString(path));
                for (const char* name : {"CB_Aircraftswitching", "CB_Labels", "CB_ExternalViews", "CB_ViewsFilterMy",
                                         "CB_ViewsFilterAllied", "CB_ViewsFilterEnemy"})
                    Click(name);
                const int descriptors = kesp::testing::OpenDescriptorCount(dir.path());
                kesp::sys::faults::Arm(nth, fault);
                Click("BT_Save");
                const bool fired = kesp::sys::faults::Fired();
                kesp::sys::faults::Disarm();
                const QString where = QString("%1 at call %2").arg(FaultName(fault)).arg(nth);
                QVERIFY2(kesp::testing::OpenDescriptorCount(dir.path()) == descriptors, qPrintable(where));
                const std::string now = ReadFile(path);
                QVERIFY2(OldOrNew(now, before, saved), qPrintable(where));
                if (!fired) {
                    QCOMPARE(now, saved);
                    break;
                }
                if (fault == Fault::Fail) {
                    QVERIFY2(errors.size() == 1 && errors[0].endsWith('.'), qPrintable(where + ": " + errors.join("; ")));
                    QCOMPARE(Read().status, QString("t.trk"));
                } else {
                    QVERIFY2(errors.isEmpty(), qPrintable(where + ": " + errors.join("; ")));
                    QCOMPARE(Read().status, QString("Saved t.trk"));
                    QCOMPARE(now, saved);
                }
            }
            QVERIFY2(nth > 20, "a save makes more calls than that");
        }
    }

    void hostilePathsGiveAClearErrorOrWork() {
        TempDir dir;
        const kesp::testing::HostilePaths hostile(dir);
        const std::string track = FullTrack("1", "0", "1", "1", "6");
        for (const char* name : {"with spaces.trk", "with \"quotes\" and 'ticks'.trk", "Übung ñ.trk", "-dash.trk"})
            WriteFile(dir / name, track);
        WriteFile(dir / "held.trk", track);

        struct Case {
            std::string path;
            std::string error;  // empty: it works
        };
        std::vector<Case> cases = {
            {"", ""},
            {dir / "with spaces.trk", ""},
            {dir / "with \"quotes\" and 'ticks'.trk", ""},
            {dir / "Übung ñ.trk", ""},
            {dir / "-dash.trk", ""},
        };
        for (const auto& c : hostile.cases()) cases.push_back({c.path, c.error + "."});
        NewWindow(std::nullopt);
        for (const Case& c : cases) {
            BeforeEach();
            const QString path = QString::fromStdString(c.path);
            Open(path);
            const QString expected = QString::fromStdString(c.error);
            QVERIFY2(errors == (expected.isEmpty() ? QStringList() : QStringList{expected}),
                     qPrintable(path + ": " + errors.join("; ")));
            QCOMPARE(Read().status, path.mid(path.lastIndexOf('/') + 1));
            QCOMPARE(Find<QCheckBox>("CB_Aircraftswitching")->isEnabled(), !c.error.empty() ? false : !c.path.empty());
        }

        BeforeEach();
        {
            kesp::testing::LockedByOtherProcess holder(dir / "held.trk", true);
            Open(QString::fromStdString(dir / "held.trk"));
        }
        QCOMPARE(errors, QStringList{"I/O error 11."});
    }

    void anUnreadableTrack() {
        TempDir dir;
        const std::string path = dir / "secret.trk";
        WriteFile(path, FullTrack("1", "0", "1", "1", "6"));
        ::chmod(path.c_str(), 0600);
        NewWindow(std::nullopt);
        const int status = kesp::testing::RunAsNobody([&] {
            Open(QString::fromStdString(path));
            return errors == QStringList{"File access denied."} ? 0 : 1;
        });
        QCOMPARE(status, 0);
    }

    void aTrackThatShrinksOrGrowsWhileItIsScanned() {
        TempDir dir;
        const std::string path = dir / "t.trk";
        const std::string track = FullTrack("1", "0", "1", "1", "6");
        NewWindow(std::nullopt);
        // Right before the second read of the second scan, the track is cut
        // short or another recording is appended to it.
        const std::vector<std::pair<const char*, std::function<void()>>> changes = {
            {"shrinks", [&] { QVERIFY(::truncate(path.c_str(), 35000) == 0); }},
            {"grows", [&] { WriteFile(path, track + Junk(100000, 8) + track); }},
        };
        for (const auto& [what, change] : changes) {
            BeforeEach();
            WriteFile(path, track);
            kesp::sys::faults::ArmAction(4, change, kesp::sys::faults::Call::Read);
            Open(QString::fromStdString(path));
            QVERIFY2(kesp::sys::faults::Fired(), what);
            QVERIFY2(errors.isEmpty(), qPrintable(QString(what) + ": " + errors.join("; ")));
            QVERIFY2(Find<QCheckBox>("CB_Aircraftswitching")->isEnabled(), what);
            QCOMPARE(Find<QCheckBox>("CB_Labels")->isEnabled(), std::string(what) == "grows");
        }
    }
};

QTEST_MAIN(KESPFaultsTest)
#include "KESPFaultsTest.moc"
