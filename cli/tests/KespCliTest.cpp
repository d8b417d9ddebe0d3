// Runs the real kesp-cli on tracks made here and checks what it prints, its
// exit status and every byte of the tracks afterwards.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <utmp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include <windows.h>

#include "kesp/Utf16.h"
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "KESPVersion.h"
#include "RunCli.h"
#include "TrackFixtures.h"
#include "kesp/TrackOptions.h"

namespace {

using kesp::testing::Outcome;
using kesp::testing::Output;
using kesp::testing::ReadFile;
using kesp::testing::RunCli;
using kesp::testing::SmallTrack;
using kesp::testing::TempDir;
using kesp::testing::WriteFile;

// Why a track another program holds is left alone, after its name.
const std::string kHeldCause = "another program is using it; close the replay in the simulator first";

std::string Expand(std::string text, const TempDir& dir) {
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path());
    return text;
}

struct CliCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::vector<std::string> args;  // "{dir}" stands for the test's directory
    int status;
    std::string out;
    std::string err;
    std::map<std::string, std::string> after;  // files not named here must stay as they were
};

void PrintTo(const CliCase& c, std::ostream* out) { *out << c.name; }

const std::string kFull = SmallTrack("1", "0", "1", "1", "6");

std::vector<CliCase> Cases() {
    std::vector<CliCase> cases = {
        {"show two tracks, one lacking an entry",
         {{"a.trk", kFull}, {"b.trk", SmallTrack("0", nullptr, "0", "0", "1")}},
         {"show", "{dir}/a.trk", "{dir}/b.trk"},
         0,
         "{dir}/a.trk\n  aircraft-switching: on\n  labels: off\n  external-views: on\n  map-view: on\n"
         "  map-filter: allied,enemy\n"
         "{dir}/b.trk\n  aircraft-switching: off\n  labels: not found\n  external-views: off\n  map-view: off\n"
         "  map-filter: own\n",
         "",
         {}},
        {"a value that is no single character is shown as it stands, never decoded",
         {{"a.trk", SmallTrack("10", "", "1234567890123456789012345678901234567890", "1", "16")}},
         {"show", "{dir}/a.trk"},
         0,
         "{dir}/a.trk\n"
         "  aircraft-switching: \"10\" [read-only: The value is longer than one character, so it cannot be changed]\n"
         "  labels: \"\" [read-only: The value is empty, so it cannot be changed]\n"
         "  external-views: \"12345678901234567890123456789012... [read-only: The value is longer than one character, "
         "so it cannot be changed]\n"
         "  map-view: on\n"
         "  map-filter: \"16\" [read-only: The value is longer than one character, so it cannot be changed]\n",
         "",
         {}},
        {"set on several tracks, one lacking the entry",
         {{"a.trk", kFull}, {"b.trk", SmallTrack("0", nullptr, "0", "0", "1")}},
         {"set", "--labels=on", "--map-filter=own,enemy", "{dir}/a.trk", "{dir}/b.trk"},
         1,
         "{dir}/a.trk: labels off -> on\n{dir}/a.trk: map-filter allied,enemy -> own,enemy\n"
         "{dir}/b.trk: map-filter own -> own,enemy\n",
         "kesp-cli: {dir}/b.trk: the track has no labels entry.\n",
         {{"a.trk", SmallTrack("1", "1", "1", "1", "5")}, {"b.trk", SmallTrack("0", nullptr, "0", "0", "5")}}},
        {"set leaves a value that is no single character alone",
         {{"a.trk", SmallTrack("1", "10", "1", "1", "7")}},
         {"set", "--labels", "off", "--map-view=off", "{dir}/a.trk"},
         1,
         "{dir}/a.trk: map-view on -> off\n",
         "kesp-cli: {dir}/a.trk: labels: The value is longer than one character, so it cannot be changed.\n",
         {{"a.trk", SmallTrack("1", "10", "1", "0", "7")}}},
        {"set says what already holds",
         {{"a.trk", kFull}},
         {"set", "--aircraft-switching=on", "--map-filter=none", "{dir}/a.trk"},
         0,
         "{dir}/a.trk: aircraft-switching already on\n{dir}/a.trk: map-filter allied,enemy -> none\n",
         "",
         {{"a.trk", SmallTrack("1", "0", "1", "1", "0")}}},
        {"quiet prints nothing but errors",
         {{"a.trk", kFull}},
         {"set", "-q", "--external-views=off", "{dir}/a.trk", "{dir}/gone.trk"},
         1,
         "",
         "kesp-cli: {dir}/gone.trk: File not found.\n",
         {{"a.trk", SmallTrack("1", "0", "0", "1", "6")}}},
        {"show -q prints nothing but errors",
         {{"a.trk", kFull}},
         {"show", "-q", "{dir}/a.trk", "{dir}/gone.trk"},
         1,
         "",
         "kesp-cli: {dir}/gone.trk: File not found.\n",
         {}},
        {"-q and --json do not go together",
         {{"a.trk", kFull}},
         {"set", "-q", "--json", "--labels=on", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: --json excludes --quiet.\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more information.\n",
         {}},
        {"dry run writes nothing",
         {{"a.trk", kFull}, {"b.trk", SmallTrack("0", "0", "0", "0", "0")}},
         {"set", "--dry-run", "--labels=on", "--map-view=off", "{dir}/a.trk", "{dir}/b.trk"},
         0,
         "{dir}/a.trk: would set labels off -> on\n{dir}/a.trk: would set map-view on -> off\n"
         "{dir}/b.trk: would set labels off -> on\n{dir}/b.trk: map-view already off\n",
         "",
         {}},
        {"a missing path and a folder among the tracks",
         {{"a.trk", kFull}, {"d/x.trk", kFull}},
         {"set", "--labels=on", "{dir}/missing.trk", "{dir}/d", "{dir}/a.trk", "{dir}/nodir/x.trk"},
         1,
         "{dir}/d/x.trk: labels off -> on\n{dir}/a.trk: labels off -> on\n",
         "kesp-cli: {dir}/missing.trk: File not found.\n"
         "kesp-cli: {dir}/nodir/x.trk: Invalid filename.\n",
         {{"a.trk", SmallTrack("1", "1", "1", "1", "6")}, {"d/x.trk", SmallTrack("1", "1", "1", "1", "6")}}},
        {"names with spaces, non-ASCII letters and a leading dash",
         {{"my track.trk", kFull}, {"Übung ñ.trk", kFull}, {"-dash.trk", kFull}},
         {"set", "--map-view=off", "--", "{dir}/my track.trk", "{dir}/Übung ñ.trk", "-dash.trk"},
         0,
         "{dir}/my track.trk: map-view on -> off\n{dir}/Übung ñ.trk: map-view on -> off\n"
         "-dash.trk: map-view on -> off\n",
         "",
         {{"my track.trk", SmallTrack("1", "0", "1", "0", "6")},
          {"Übung ñ.trk", SmallTrack("1", "0", "1", "0", "6")},
          {"-dash.trk", SmallTrack("1", "0", "1", "0", "6")}}},
        {"bad option values touch nothing",
         {{"a.trk", kFull}},
         {"set", "--labels=on", "--map-view=maybe", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: --map-view: \"maybe\" is neither on nor off (nor true, false, yes, no, 1, 0)\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more "
         "information.\n",
         {}},
        {"values in any letter case and their other words, and all for the filter",
         {{"a.trk", kFull}, {"b.trk", kFull}},
         {"set", "--aircraft-switching=Yes", "--labels=ON", "--external-views=0", "--map-view=False",
          "--map-filter=ALL", "{dir}/a.trk"},
         0,
         "{dir}/a.trk: aircraft-switching already on\n{dir}/a.trk: labels off -> on\n"
         "{dir}/a.trk: external-views on -> off\n{dir}/a.trk: map-view on -> off\n"
         "{dir}/a.trk: map-filter allied,enemy -> own,allied,enemy\n",
         "",
         {{"a.trk", SmallTrack("1", "1", "0", "0", "7")}, {"b.trk", kFull}}},
        {"all stands alone in the filter",
         {{"a.trk", kFull}},
         {"set", "--map-filter=Own,all", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: --map-filter: \"all\" stands alone; name it, or some of own, allied, enemy.\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more "
         "information.\n",
         {}},
        {"a bad filter list touches nothing",
         {{"a.trk", kFull}},
         {"set", "--map-filter=own,friends", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: --map-filter: \"friends\" is not one of none, all, own, allied, enemy.\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more information.\n",
         {}},
        {"set without an option to set",
         {{"a.trk", kFull}},
         {"set", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: set: name at least one option to set.\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more information.\n",
         {}},
        {"no track named", {}, {"show"}, 2, "", "kesp-cli: TRACK is required.\nUsage: kesp-cli show [OPTIONS] TRACK...\nRun with --help for more information.\n", {}},
        {"values not understood are shown as they stand and never set",
         {{"a.trk", SmallTrack("x", "5", "", "1", "9")}},
         {"show", "{dir}/a.trk"},
         0,
         "{dir}/a.trk\n"
         "  aircraft-switching: \"x\" [read-only: The value \"x\" is neither \"0\" nor \"1\", so it cannot be changed]\n"
         "  labels: \"5\" [read-only: The value \"5\" is neither \"0\" nor \"1\", so it cannot be changed]\n"
         "  external-views: \"\" [read-only: The value is empty, so it cannot be changed]\n"
         "  map-view: on\n"
         "  map-filter: \"9\" [read-only: The value \"9\" is not a digit from \"0\" to \"7\", so it cannot be changed]\n",
         "",
         {}},
        {"set refuses values not understood and writes the rest",
         {{"a.trk", SmallTrack("x", "0", "1", "1", "9")}},
         {"set", "--aircraft-switching=off", "--labels=on", "--map-filter=none", "{dir}/a.trk"},
         1,
         "{dir}/a.trk: labels off -> on\n",
         "kesp-cli: {dir}/a.trk: aircraft-switching: The value \"x\" is neither \"0\" nor \"1\", so it cannot be "
         "changed.\nkesp-cli: {dir}/a.trk: map-filter: The value \"9\" is not a digit from \"0\" to \"7\", so it "
         "cannot be changed.\n",
         {{"a.trk", SmallTrack("x", "1", "1", "1", "9")}}},
        {"an option with nothing after its equals sign",
         {{"a.trk", kFull}},
         {"set", "--labels=", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: --labels: needs a value after \"=\"\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more information.\n",
         {}},
        {"a filter list with an unknown item",
         {{"a.trk", kFull}},
         {"set", "--map-filter=own,foo", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: --map-filter: \"foo\" is not one of none, all, own, allied, enemy.\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more information.\n",
         {}},
        {"version", {}, {"--version"}, 0, std::string("kesp-cli ") + kesp::kVersion + "\n", "", {}},
        {"none with other filter items",
         {{"a.trk", kFull}},
         {"set", "--map-filter=none,own", "{dir}/a.trk"},
         2,
         "",
         "kesp-cli: --map-filter: \"none\" stands alone; name it, or some of own, allied, enemy.\nUsage: kesp-cli set [OPTIONS] TRACK...\nRun with --help for more "
         "information.\n",
         {}},
        {"a track whose name begins with a dash, without --",
         {{"-x.trk", kFull}},
         {"show", "-x.trk"},
         2,
         "",
         "kesp-cli: \"-x.trk\" is no option; put -- before tracks whose names begin with a dash.\nUsage: kesp-cli show [OPTIONS] TRACK...\nRun with --help for more "
         "information.\n",
         {}},
        {"usage errors show arguments escaped",
         {},
         {"show", "--x\033]0;PWNED\007\033[2J"},
         2,
         "",
         "kesp-cli: \"--x\\x1B]0;PWNED\\x07\\x1B[2J\" is no option; put -- before tracks whose names begin with a dash.\nUsage: kesp-cli show [OPTIONS] TRACK...\n"
         "Run with --help for more information.\n",
         {}},
        {"a track named like the start of a message keeps its name in it",
         {},
         {"show", "File", "I/O"},
         1,
         "",
         "kesp-cli: File: File not found.\nkesp-cli: I/O: Invalid filename.\n",
         {}},

    };
#ifndef _WIN32
    // Names that no Windows command line can carry.
    cases.push_back(
        {"bytes that are not well-formed UTF-8 and direction marks are escaped",
         {},
         {"show", "a\xED\xA0\x80", "b\xE0\x80\x8A", "c\xE0\x82\x9B", "d\xF4\x90\x80\x80", "e\xE2\x80\xAEkrt.trk",
          "\xC3\x9C.trk"},
         1,
         "",
         "kesp-cli: a\\xED\\xA0\\x80: File not found.\nkesp-cli: b\\xE0\\x80\\x8A: File not found.\n"
         "kesp-cli: c\\xE0\\x82\\x9B: File not found.\nkesp-cli: d\\xF4\\x90\\x80\\x80: File not found.\n"
         "kesp-cli: e\\u{202E}krt.trk: File not found.\nkesp-cli: \xC3\x9C.trk: File not found.\n",
         {}});
#endif
    return cases;
}

class KespCli : public ::testing::TestWithParam<CliCase> {};

TEST_P(KespCli, PrintsWritesAndExitsAsExpected) {
    const CliCase& c = GetParam();
    TempDir dir;
    std::filesystem::create_directory(kesp::testing::PathOf(dir / "d"));
    for (const auto& [name, contents] : c.files) WriteFile(dir / name, contents);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Expand(arg, dir));
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());  // for the relative "-dash.trk"
    const Outcome run = RunCli(dir, args);
    std::filesystem::current_path(cwd);

    EXPECT_EQ(run.out, Expand(c.out, dir));
    EXPECT_EQ(run.err, Expand(c.err, dir));
    EXPECT_EQ(run.status, c.status);
    for (const auto& [name, contents] : c.files) {
        const auto changed = c.after.find(name);
        EXPECT_EQ(ReadFile(dir / name), changed == c.after.end() ? contents : changed->second) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Invocations, KespCli, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CliCase>& caseInfo) {
                             return kesp::testing::TestName(caseInfo.param.name);
                         });

#ifndef _WIN32
// A name that is not UTF-8 cannot stand in a JSON string unchanged: its path
// is null and its bytes stand in "pathBytes", so it is never taken for the
// name a replacement character would make of it.
TEST(KespCliJson, NamesThatAreNotUtf8AreKeptExact) {
    TempDir dir;
    const std::string raw = dir / "flight\xFF.trk";
    const std::string replaced = dir / "flight\xEF\xBF\xBD.trk";
    WriteFile(raw, SmallTrack("1", "0", "1", "1", "6"));
    WriteFile(replaced, SmallTrack("0", "0", "0", "0", "0"));
    const Outcome run = RunCli(dir, {"show", "--json", raw, replaced});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto document = nlohmann::json::parse(run.out);
    std::string hex;
    for (unsigned char byte : raw) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    EXPECT_EQ(document[0]["path"], nullptr);
    EXPECT_EQ(document[0]["pathBytes"], hex);
    EXPECT_EQ(document[0]["options"]["aircraft-switching"]["value"], true);
    EXPECT_EQ(document[1]["path"], replaced);
    EXPECT_FALSE(document[1].contains("pathBytes"));
}
#endif

TEST(KespCliJson, ShowsEveryOptionForScripts) {
    TempDir dir;
    WriteFile(dir / "a.trk", SmallTrack("1", "", nullptr, "0", "5"));
    const Outcome run = RunCli(dir, {"show", "--json", dir / "a.trk", dir / "gone.trk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kesp-cli: " + (dir / "gone.trk") + ": File not found.\n");
    const auto document = nlohmann::json::parse(run.out);
    ASSERT_EQ(document.size(), 2u);
    const auto& options = document[0]["options"];
    EXPECT_EQ(document[0]["path"], dir / "a.trk");
    EXPECT_EQ(options["aircraft-switching"],
              nlohmann::json::parse(R"({"found":true,"editable":true,"position":7,"valueByte":49,"value":true})"));
    EXPECT_EQ(options["labels"]["editable"], false);
    EXPECT_EQ(options["labels"]["valueByte"], 34);
    EXPECT_EQ(options["labels"]["reason"], "The value is empty, so it cannot be changed");
    EXPECT_EQ(options["external-views"],
              nlohmann::json::parse(
                  R"({"found":false,"editable":false,"position":null,"valueByte":null,"value":null})"));
    EXPECT_EQ(options["map-filter"]["value"], nlohmann::json::parse(R"({"own":true,"allied":false,"enemy":true})"));
    EXPECT_EQ(document[1], nlohmann::json::parse(R"({"path":")" + (dir / "gone.trk") +
                                                 R"(","error":"File not found."})"));
}

// set --json: per track what changed, what already held and why an option
// was not set; "saved" agrees with the bytes on disk, for a dry run too, and
// a track that could not be saved has an error and no change.
TEST(KespCliJson, SetTellsPerTrackWhatChangedOrWhyNot) {
    TempDir dir;
    WriteFile(dir / "a.trk", SmallTrack("1", "0", nullptr, "1", "9"));
    WriteFile(dir / "held.trk", kFull);
    for (const bool dryRun : {true, false}) {
        Outcome run;
        {
            kesp::testing::LockedByOtherProcess holder(dir / "held.trk", kesp::testing::Hold::ForReading);
            std::vector<std::string> args = {"set", "--json", "--labels=on", "--aircraft-switching=on",
                                             "--external-views=off", "--map-filter=none", dir / "a.trk",
                                             dir / "held.trk"};
            if (dryRun) args.insert(args.begin() + 1, "--dry-run");
            run = RunCli(dir, args);
        }
        const std::string where = dryRun ? "dry run" : "real run";
        EXPECT_EQ(run.status, 1) << where;
        const auto document = nlohmann::json::parse(run.out);
        ASSERT_EQ(document.size(), 2u) << where;
        EXPECT_EQ(document[0]["path"], dir / "a.trk");
        EXPECT_EQ(document[0]["options"], nlohmann::json::parse(std::string(R"({
            "labels": {"result": ")") + (dryRun ? "would change" : "changed") + R"(", "from": "off", "to": "on"},
            "aircraft-switching": {"result": "already", "value": "on"},
            "external-views": {"result": "not found"},
            "map-filter": {"result": "read-only", "value": "\"9\"",
                           "reason": "The value \"9\" is not a digit from \"0\" to \"7\", so it cannot be changed"}
        })")) << where;
        EXPECT_EQ(document[0]["saved"], !dryRun) << where;
        EXPECT_EQ(ReadFile(dir / "a.trk"), SmallTrack("1", dryRun ? "0" : "1", nullptr, "1", "9")) << where;
        EXPECT_EQ(document[1], nlohmann::json::parse(R"({"path":")" + (dir / "held.trk") +
                                                     R"(","error":"Cannot open file )" + (dir / "held.trk") + ": " + kHeldCause + R"(."})"))
            << where;
        EXPECT_EQ(ReadFile(dir / "held.trk"), kFull) << where;
    }
}

// What runs of the command on one name after the other print: the worst
// exit status, and for --json the documents of all as one array.
struct OneByOne {
    Outcome outcome{0, "", ""};
    nlohmann::json documents = nlohmann::json::array();
};
OneByOne RunOneByOne(const TempDir& dir, const std::vector<std::string>& command, const std::vector<std::string>& names) {
    const bool json = std::find(command.begin(), command.end(), "--json") != command.end();
    OneByOne runs;
    for (const std::string& name : names) {
        std::vector<std::string> single = command;
        single.push_back(name);
        const Outcome run = RunCli(dir, single);
        runs.outcome.status = std::max(runs.outcome.status, run.status);
        runs.outcome.err += run.err;
        if (json)
            for (const nlohmann::json& document : nlohmann::json::parse(run.out)) runs.documents.push_back(document);
        else
            runs.outcome.out += run.out;
    }
    return runs;
}

// --preserve-time: players find their replays by date. Without it a save
// gives the track the time of the save, as any write does.
// Several tracks are read at once, yet a run prints what one track after
// the other would: each track's lines, messages and JSON document in the
// order the tracks were named, and the JSON written part by part is the
// document as a whole would be written. The tracks are named many times
// over, more than the parts that may wait their turn at once (256 for each
// thread), so that each place a part waits in is taken again; a Windows
// command line holds at most 32,767 characters, too few for that.
TEST(KespCliMany, ShowPrintsAsOneTrackAfterAnother) {
    TempDir dir;
    std::filesystem::create_directory(kesp::testing::PathOf(dir / "folder"));
    WriteFile(dir / "folder/in.trk", kFull);
    WriteFile(dir / "folder/other.trk", SmallTrack("0", "1", "0", "1", "2"));
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
        const std::string name = dir / ("t" + std::to_string(i) + ".trk");
        switch (i % 4) {
        case 0: WriteFile(name, SmallTrack(i % 8 ? "1" : "0", "0", "1", "x", "5")); break;
        case 1: WriteFile(name, "no entries at all " + std::to_string(i)); break;
        case 2: break;  // missing
        case 3: WriteFile(name, kFull + std::string(static_cast<std::size_t>(i) * 1000, '.')); break;
        }
        names.push_back(i == 5 ? dir / "folder" : name);
    }
    for (const std::vector<std::string>& command : {std::vector<std::string>{"show"}, {"show", "--json"}}) {
        SCOPED_TRACE(command.back());
#ifdef _WIN32
        constexpr int kRounds = 30;
#else
        constexpr int kRounds = 200;
#endif
        std::vector<std::string> args = command;
        for (int round = 0; round < kRounds; ++round) args.insert(args.end(), names.begin(), names.end());
        const Outcome whole = RunCli(dir, args);
        const auto [once, onceDocuments] = RunOneByOne(dir, command, names);
        Outcome oneByOne{once.status, "", ""};
        nlohmann::json documents = nlohmann::json::array();
        for (int round = 0; round < kRounds; ++round) {
            oneByOne.out += once.out;
            oneByOne.err += once.err;
            for (const nlohmann::json& document : onceDocuments) documents.push_back(document);
        }
        EXPECT_EQ(whole.status, oneByOne.status);
        EXPECT_EQ(whole.err, oneByOne.err);
        if (command.back() == "--json") {
            EXPECT_EQ(nlohmann::json::parse(whole.out), documents);
            EXPECT_EQ(whole.out, nlohmann::ordered_json::parse(whole.out).dump(2) + "\n");
        } else {
            EXPECT_EQ(whole.out, oneByOne.out);
        }
    }
    EXPECT_EQ(RunCli(dir, {"show", "--json", dir / "t2.trk"}).out,
              "[\n  {\n    \"path\": \"" + (dir / "t2.trk") + "\",\n    \"error\": \"File not found.\"\n  }\n]\n");
}

// Tracks are saved several at once, yet a run says and does what a run of
// one track after the other does: each track's lines, messages and JSON
// document in the order named, the same exit status, the same bytes on
// disk. Among them are tracks to change, a held one, a read-only one, one
// lacking the entry, a missing one, and one track named again and again,
// by its name and through a link, whose saves must come one after the
// other: two at once would find each other holding it.
TEST(KespCliMany, SetSavesAsOneTrackAfterAnother) {
    TempDir dir;
    std::vector<std::string> files = {"a.trk", "held.trk", "read-only.trk", "no-labels.trk"};
    for (int i = 0; i < 12; ++i) files.push_back("t" + std::to_string(i) + ".trk");
    const auto lay = [&] {
        for (const std::string& name : files) {
            std::error_code none;  // before the first lay-out
            std::filesystem::permissions(kesp::testing::PathOf(dir / name), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, none);
            WriteFile(dir / name, name == "no-labels.trk" ? SmallTrack("0", nullptr, "0", "0", "1") : kFull);
        }
        std::filesystem::permissions(kesp::testing::PathOf(dir / "read-only.trk"),
                                     std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
    };
    std::vector<std::string> names;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 12; ++i) {
            names.push_back(dir / ("t" + std::to_string(i) + ".trk"));
            if (i % 3 == 0) names.insert(names.end(), {dir / "a.trk", dir / "a.trk"});
        }
#ifndef _WIN32
        names.push_back(dir / "link-to-a.trk");
#endif
        names.insert(names.end(), {dir / "held.trk", dir / "read-only.trk", dir / "gone.trk", dir / "no-labels.trk"});
    }
#ifndef _WIN32
    std::filesystem::create_symlink("a.trk", dir / "link-to-a.trk");
#endif
    const auto bytesOnDisk = [&] {
        std::string all;
        for (const std::string& name : files) all += name + ":" + ReadFile(dir / name) + "\n";
        return all;
    };
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"set", "--labels=on", "--map-filter=own"}, {"set", "--json", "--labels=on"}}) {
        SCOPED_TRACE(command[1]);
        lay();
        Outcome whole;
        {
            kesp::testing::LockedByOtherProcess holder(dir / "held.trk", kesp::testing::Hold::Exclusively);
            std::vector<std::string> args = command;
            args.insert(args.end(), names.begin(), names.end());
            whole = RunCli(dir, args);
        }
        const std::string afterWhole = bytesOnDisk();
        lay();
        OneByOne oneByOne;
        {
            kesp::testing::LockedByOtherProcess holder(dir / "held.trk", kesp::testing::Hold::Exclusively);
            oneByOne = RunOneByOne(dir, command, names);
        }
        EXPECT_EQ(whole.status, oneByOne.outcome.status);
        EXPECT_EQ(whole.err, oneByOne.outcome.err);
        if (command[1] == "--json")
            EXPECT_EQ(nlohmann::json::parse(whole.out), oneByOne.documents);
        else
            EXPECT_EQ(whole.out, oneByOne.outcome.out);
        EXPECT_EQ(afterWhole, bytesOnDisk());
    }
}

#ifndef _WIN32
// Where the system grants no thread (here: one process at most for the
// user, so none beside the program's own), show reads the tracks one after
// the other all the same.
TEST(KespCliMany, WithoutThreadsShowReadsOneTrackAfterAnother) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);  // for nobody's output files
    // LeakSanitizer stops the program with a thread of its own, which the
    // limit refuses: a sanitized build leaves it out here.
    std::vector<std::string> args = {"-c", "ulimit -u 1 && ASAN_OPTIONS=detect_leaks=0 exec \"$0\" \"$@\"",
                                     dir / "kesp-cli", "show", "-q"};
    for (const char* name : {"a.trk", "b.trk", "c.trk"}) {
        WriteFile(dir / name, kFull);
        args.push_back(dir / name);
    }
    args.push_back(dir / "missing.trk");
    // A copy of the program that "nobody" may run, wherever the build lies.
    std::filesystem::copy_file(KESP_CLI, dir / "kesp-cli");
    const int status = kesp::testing::RunAsNobody([&] {
        const Outcome run = RunCli(dir, args, "/bin/bash");
        return run.status == 1 && run.err == "kesp-cli: " + (dir / "missing.trk") + ": File not found.\n" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}
#endif

TEST(KespCliTimes, PreserveTimeKeepsEachTracksModificationTime) {
    TempDir dir;
    const auto past = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    for (const char* name : {"kept.trk", "plain.trk"}) {
        WriteFile(dir / name, kFull);
        std::filesystem::last_write_time(kesp::testing::PathOf(dir / name), past);
    }
    const auto before = std::filesystem::last_write_time(kesp::testing::PathOf(dir / "kept.trk"));
    const Outcome kept = RunCli(dir, {"set", "-q", "--preserve-time", "--labels=on", dir / "kept.trk"});
    const Outcome plain = RunCli(dir, {"set", "-q", "--labels=on", dir / "plain.trk"});
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(plain.status, 0) << plain.err;
    for (const char* name : {"kept.trk", "plain.trk"})
        EXPECT_EQ(ReadFile(dir / name), SmallTrack("1", "1", "1", "1", "6")) << name;
    EXPECT_EQ(std::filesystem::last_write_time(kesp::testing::PathOf(dir / "kept.trk")), before);
    EXPECT_GT(std::filesystem::last_write_time(kesp::testing::PathOf(dir / "plain.trk")), before);
}

// A track another program holds is left alone, and every command says why
// in the same words, whether it is held for reading or without sharing (on
// POSIX systems an exclusive lock: another kesp-cli saving it, say), in JSON
// as well.
TEST(KespCliLocks, ATrackHeldByAnotherProcessIsLeftAlone) {
    using kesp::testing::Hold;
    struct Case {
        Hold hold;
        std::vector<std::string> args;
        std::string err;  // "{held}" stands for the held track's name
        std::string jsonError;
    };
    const std::string err = "kesp-cli: Cannot open file {held}: " + kHeldCause + ".\n";
    const std::string jsonError = "Cannot open file {held}: " + kHeldCause + ".";
    const Case cases[] = {
        {Hold::ForReading, {"set", "-q", "--labels=on"}, err, ""},
        {Hold::Exclusively, {"set", "-q", "--labels=on"}, err, ""},
        {Hold::Exclusively, {"show", "-q"}, err, ""},
        {Hold::Exclusively, {"show", "--json"}, err, jsonError},
        {Hold::Exclusively, {"set", "--json", "--labels=on"}, err, jsonError},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string held = dir / "held.trk";
        const auto named = [&](std::string text) {
            for (std::size_t at; (at = text.find("{held}")) != std::string::npos;) text.replace(at, 6, held);
            return text;
        };
        SCOPED_TRACE(c.args.front() + " " + c.args[1] + (c.hold == Hold::Exclusively ? ", held exclusively" : ""));
        WriteFile(held, kFull);
        WriteFile(dir / "free.trk", kFull);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {held, dir / "free.trk"});
        Outcome run;
        {
            kesp::testing::LockedByOtherProcess holder(held, c.hold);
            run = RunCli(dir, args);
        }
        EXPECT_EQ(run.status, 1);
        // The name once, and why.
        EXPECT_EQ(run.err, named(c.err));
        if (!c.jsonError.empty()) {
            EXPECT_EQ(nlohmann::json::parse(run.out)[0]["error"], named(c.jsonError));
        }
        EXPECT_EQ(ReadFile(held), kFull);
        EXPECT_EQ(ReadFile(dir / "free.trk"), c.args.front() == "set" ? SmallTrack("1", "1", "1", "1", "6") : kFull);
    }
}

#ifndef _WIN32
// A write past the file-size limit of the process (ulimit -f) fails that
// track, which is named with what was written of it; the batch goes on.
TEST(KespCliLimits, AFileSizeLimitBelowAValueFailsThatTrackAlone) {
    TempDir dir;
    const std::string far = "AircraftSwitching=\"0\"" + std::string(5000, '.') + "ExternalLabels=\"0\"..";
    const std::string near = "AircraftSwitching=\"0\"..ExternalLabels=\"0\"..";
    WriteFile(dir / "far.trk", far);
    WriteFile(dir / "near.trk", near);
    // ulimit -f counts blocks of 512 bytes: the far value lies past the limit.
    const Outcome run = RunCli(dir, {"-c", "ulimit -f 2 && exec \"$0\" \"$@\"", KESP_CLI, "set", "-q",
                                     "--aircraft-switching=on", "--labels=on", dir / "far.trk", dir / "near.trk"},
                               "/bin/sh");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kesp-cli: Cannot write file " + (dir / "far.trk") +
                           ": the file is larger than the file-size limit of this process; 1 of the 2 "
                           "values were written before it.\n");
    EXPECT_EQ(ReadFile(dir / "far.trk"), "AircraftSwitching=\"1\"" + std::string(5000, '.') + "ExternalLabels=\"0\"..");
    EXPECT_EQ(ReadFile(dir / "near.trk"), "AircraftSwitching=\"1\"..ExternalLabels=\"1\"..");
}

// set reads a track once, shared; only a track it changes is opened for
// writing, and read again by its name once closed, to check what the save
// left. A track that already holds what is asked, and show, open it once.
TEST(KespCliLocks, EachTrackIsOpenedAsItsSaveNeeds) {
    TempDir dir;
    WriteFile(dir / "a.trk", kFull);
    struct Case {
        std::vector<std::string> command;
        std::size_t opens;
    };
    const Case cases[] = {
        {{"set", "--labels=on"}, 3},  // the read, the save's open, the check after the close
        {{"set", "--labels=on"}, 1},  // already so
        {{"set", "--dry-run", "--labels=off"}, 2},  // the read, the save's open that fails where the save would
        {{"show"}, 1},
    };
    for (const Case& c : cases) {
        const std::string log = dir / "calls.log";
        // LeakSanitizer cannot work under ptrace: a sanitized build leaves it out here.
        std::vector<std::string> args = {"-f", "-qq", "-e", "trace=open,openat,openat2,creat", "-o", log,
                                         "-E", "ASAN_OPTIONS=detect_leaks=0", KESP_CLI};
        args.insert(args.end(), c.command.begin(), c.command.end());
        args.push_back(dir / "a.trk");
        const Outcome run = RunCli(dir, args, "/usr/bin/strace");
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string calls = ReadFile(log);
        std::size_t opens = 0;
        for (std::size_t at = 0; (at = calls.find("a.trk\"", at)) != std::string::npos; ++at) ++opens;
        EXPECT_EQ(opens, c.opens) << c.command.front() << ":\n" << calls;
    }
}
#endif

TEST(KespCliHostilePaths, GiveAClearErrorOrWork) {
    TempDir dir;
    const kesp::testing::HostilePaths hostile(dir);
#ifdef _WIN32
    const std::string quoted = dir / "with 'ticks', spaces & a caret^.trk";  // Windows names hold no quotation mark
#else
    const std::string quoted = dir / "with \"quotes\" and 'ticks'.trk";
#endif
    WriteFile(quoted, kFull);

    std::vector<std::pair<std::string, std::string>> cases = {{"", "File not found."}, {quoted, ""}};
    // A folder stands for the tracks in it, here none.
    for (const auto& [path, error] : hostile.cases()) {
        std::error_code unreachable;
        cases.emplace_back(path, std::filesystem::is_directory(kesp::testing::PathOf(path), unreachable) ? ""
                                                                                                    : error + ".");
    }
    for (const auto& [path, error] : cases) {
        const Outcome run = RunCli(dir, {"set", "-q", "--labels=on", "--", path});
        // A text that begins with the name names the track itself.
        const std::string line = error.rfind(path + " ", 0) == 0 ? error : path + ": " + error;
        EXPECT_EQ(run.err, error.empty() ? "" : "kesp-cli: " + line + "\n") << path;
        EXPECT_EQ(run.status, error.empty() ? 0 : 1) << path;
    }
    EXPECT_EQ(ReadFile(quoted), SmallTrack("1", "1", "1", "1", "6"));
}

#ifndef _WIN32
TEST(KespCliHostilePaths, AnUnreadableTrack) {
    TempDir dir;
    WriteFile(dir / "secret.trk", kFull);
    ::chmod((dir / "secret.trk").c_str(), 0600);
    // A copy of the program that "nobody" may run, wherever the build lies.
    std::filesystem::copy_file(KESP_CLI, dir / "kesp-cli");
    const int status = kesp::testing::RunAsNobody([&] {
        const Outcome run = RunCli(dir, {"show", dir / "secret.trk"}, dir / "kesp-cli");
        return run.status == 1 && run.err == "kesp-cli: " + (dir / "secret.trk") + ": File access denied.\n" ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}
#endif

// A folder stands for the tracks in it, in the order of their names: files
// ending in ".trk" in any letter case, never another file or a folder that
// ends so; -r takes its subfolders' too, each in its place, but no link to a
// folder inside it, which could lead round for ever. A folder named is
// followed, link or not, and a track named twice is named twice.
TEST(KespCliFolders, AFolderStandsForItsTracks) {
    TempDir dir;
    for (const char* name : {"lib/-dash.trk", "lib/B.TRK", "lib/a.trk", "lib/c.Trk", "lib/sp ace.trk", "lib/Übung.trk",
                             "lib/x.trkbak", "lib/notes.txt", "lib/y.trk/z.trk", "lib/sub/s.trk",
                             "lib/sub/deeper/d.trk", "other/o.trk"}) {
        std::filesystem::create_directories(kesp::testing::PathOf(dir / name).parent_path());
        WriteFile(dir / name, kFull);
    }
    std::filesystem::create_directory(kesp::testing::PathOf(dir / "empty"));
#ifndef _WIN32
    std::filesystem::create_directory_symlink("../other", dir / "lib/link");
    std::filesystem::create_directory_symlink(".", dir / "lib/looping");
    std::filesystem::create_symlink("../other/o.trk", dir / "lib/l.trk");
    for (const char* name : {"odd/new\nline.trk", "odd/\xff.trk", "odd/\033[2J.trk"}) {
        std::filesystem::create_directories(dir / "odd");
        WriteFile(dir / name, kFull);
    }
    std::filesystem::create_symlink("nowhere", dir / "odd/dangling.trk");
    const std::string linkedTrack = "{dir}/lib/l.trk: would set labels off -> on\n";
#else
    const std::string linkedTrack;
#endif
    const auto wouldSet = [](const std::vector<std::string>& names) {
        std::string out;
        for (const std::string& name : names) out += "{dir}/" + name + ": would set labels off -> on\n";
        return out;
    };
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    std::vector<Case> cases = {
        {{"{dir}/lib"},
         wouldSet({"lib/-dash.trk", "lib/B.TRK", "lib/a.trk", "lib/c.Trk"}) + linkedTrack +
             wouldSet({"lib/sp ace.trk", "lib/Übung.trk"}),
         ""},
        {{"-r", "{dir}/lib"},
         wouldSet({"lib/-dash.trk", "lib/B.TRK", "lib/a.trk", "lib/c.Trk"}) + linkedTrack +
             wouldSet({"lib/sp ace.trk", "lib/sub/deeper/d.trk", "lib/sub/s.trk", "lib/y.trk/z.trk", "lib/Übung.trk"}),
         ""},
        {{"{dir}/lib/a.trk", "{dir}/lib/sub/", "{dir}/lib/a.trk", "{dir}/empty"},
         wouldSet({"lib/a.trk", "lib/sub/s.trk", "lib/a.trk"}),
         ""},
        {{"--recursive", "{dir}/empty", "{dir}/gone"}, "", "kesp-cli: {dir}/gone: File not found.\n"},
#ifndef _WIN32
        {{"{dir}/lib/link", "{dir}/lib/looping/sub"}, wouldSet({"lib/link/o.trk", "lib/looping/sub/s.trk"}), ""},
        // Names are shown escaped, and a link that leads nowhere is a track
        // that is not found.
        {{"-r", "{dir}/odd"},
         "{dir}/odd/\\x1B[2J.trk: would set labels off -> on\n{dir}/odd/new\\nline.trk: would set labels off -> on\n"
         "{dir}/odd/\\xFF.trk: would set labels off -> on\n",
         "kesp-cli: {dir}/odd/dangling.trk: File not found.\n"},
#else
        // A pattern's folders stand for their tracks too.
        {{"{dir}/li?", "{dir}/lib/su*"},
         wouldSet({"lib/-dash.trk", "lib/B.TRK", "lib/a.trk", "lib/c.Trk", "lib/sp ace.trk", "lib/Übung.trk",
                   "lib/sub/s.trk"}),
         ""},
#endif
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", "--dry-run", "--labels=on"};
        for (const std::string& arg : c.args) args.push_back(Expand(arg, dir));
        SCOPED_TRACE(args.back());
        const Outcome run = RunCli(dir, args);
        EXPECT_EQ(run.out, Expand(c.out, dir));
        EXPECT_EQ(run.err, Expand(c.err, dir));
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
    }
    // The real run writes into the tracks it names, and into no other file.
    const Outcome run = RunCli(dir, {"set", "-q", "--labels=on", "-r", dir / "lib"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string labelsOn = SmallTrack("1", "1", "1", "1", "6");
    for (const char* name : {"lib/-dash.trk", "lib/B.TRK", "lib/sub/deeper/d.trk", "lib/y.trk/z.trk", "lib/Übung.trk"})
        EXPECT_EQ(ReadFile(dir / name), labelsOn) << name;
    for (const char* name : {"lib/x.trkbak", "lib/notes.txt"}) EXPECT_EQ(ReadFile(dir / name), kFull) << name;
#ifndef _WIN32
    EXPECT_EQ(ReadFile(dir / "other/o.trk"), labelsOn) << "through the link to a track";
#else
    EXPECT_EQ(ReadFile(dir / "other/o.trk"), kFull);
#endif
}

#ifndef _WIN32
// A folder that cannot be listed is reported in its turn, like a track that
// cannot be read, and the others go on.
TEST(KespCliFolders, AFolderThatCannotBeListed) {
    TempDir dir;
    ::chmod(dir.path().c_str(), 0777);  // for nobody's output files
    std::filesystem::create_directory(dir / "locked");
    WriteFile(dir / "locked/a.trk", kFull);
    ::chmod((dir / "locked").c_str(), 0700);
    WriteFile(dir / "b.trk", kFull);
    ::chmod((dir / "b.trk").c_str(), 0666);
    std::filesystem::copy_file(KESP_CLI, dir / "kesp-cli");
    const int status = kesp::testing::RunAsNobody([&] {
        const Outcome run = RunCli(dir, {"set", "--labels=on", dir / "locked", dir / "b.trk"}, dir / "kesp-cli");
        const bool told = run.err == "kesp-cli: " + (dir / "locked") + ": File access denied.\n" &&
                          run.out == dir / "b.trk" + ": labels off -> on\n";
        return run.status == 1 && told ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(dir / "locked/a.trk"), kFull);
    EXPECT_EQ(ReadFile(dir / "b.trk"), SmallTrack("1", "1", "1", "1", "6"));
}
#endif

// --files-from takes the names a list holds, after those on the command
// line: one a line, or with -0 each ended by a NUL, so that a name may hold
// a newline; an empty name is skipped, and the last needs no end. A folder
// listed stands for its tracks; a name is never split at a space.
TEST(KespCliNameLists, TakeEachNameTheListHolds) {
    TempDir dir;
    for (const char* name : {"a.trk", "b.trk", "-dash.trk", " spaced .trk", "lib/c.trk"}) {
        std::filesystem::create_directories(kesp::testing::PathOf(dir / name).parent_path());
        WriteFile(dir / name, kFull);
    }
    const std::string d = dir.path() + "/";
    struct Case {
        const char* name;
        std::string list;
        std::vector<std::string> args;  // before the list's own
        std::string out;
        std::string err;
    };
    std::vector<Case> cases = {
        {"lines", d + "a.trk\n" + d + "b.trk\n", {}, "{dir}/a.trk: set\n{dir}/b.trk: set\n", ""},
        {"the last line without its end, empty lines skipped", "\n" + d + "a.trk\n\n\n" + d + "b.trk", {},
         "{dir}/a.trk: set\n{dir}/b.trk: set\n", ""},
        {"names with spaces and dashes, a folder, after those named", d + " spaced .trk\n" + d + "-dash.trk\n" + d + "lib\n",
         {"{dir}/b.trk"}, "{dir}/b.trk: set\n{dir}/ spaced .trk: set\n{dir}/-dash.trk: set\n{dir}/lib/c.trk: set\n", ""},
        {"names ended by NUL", d + "a.trk" + std::string(1, '\0') + std::string(1, '\0') + d + "b.trk" + std::string(1, '\0'),
         {"-0"}, "{dir}/a.trk: set\n{dir}/b.trk: set\n", ""},
        // The system would take it only up to the NUL, which would mean
        // another file.
        {"a NUL in a line ends no name without -0", d + "a.trk" + std::string(1, '\0') + "\n", {}, "",
         "kesp-cli: {dir}/a.trk\\x00: Invalid filename.\n"},
#ifdef _WIN32
        {"UTF-8 with its byte order mark, lines ended by CR LF", "\xEF\xBB\xBF" + d + "a.trk\r\n" + d + "b.trk\r\n", {},
         "{dir}/a.trk: set\n{dir}/b.trk: set\n", ""},
#else
        {"a name that holds a newline, with -0", d + "new\nline.trk" + std::string(1, '\0'), {"--null"},
         "{dir}/new\\nline.trk: set\n", ""},
        {"a newline ends a name without -0", d + "new\nline.trk\n", {}, "",
         "kesp-cli: {dir}/new: File not found.\nkesp-cli: line.trk: File not found.\n"},
        {"a name that is not UTF-8 is kept as its bytes", d + "\xff.trk\n", {}, "{dir}/\\xFF.trk: set\n", ""},
#endif
    };
#ifdef _WIN32
    // UTF-16 of either byte order, with its byte order mark.
    for (const bool bigEndian : {false, true}) {
        const std::wstring wide = kesp::sys::Widen(d + "a.trk\r\n" + d + "b.trk\r\n");
        std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (const wchar_t unit : wide) {
            const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
            bytes += bigEndian ? std::string{high, low} : std::string{low, high};
        }
        cases.push_back({"UTF-16", bytes, {}, "{dir}/a.trk: set\n{dir}/b.trk: set\n", ""});
    }
#else
    WriteFile(dir / "new\nline.trk", kFull);
    WriteFile(dir / "\xff.trk", kFull);
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "list", c.list);
        std::vector<std::string> args = {"set", "--dry-run", "--labels=on", "--files-from", dir / "list"};
        for (const std::string& arg : c.args) args.push_back(Expand(arg, dir));
        const Outcome run = RunCli(dir, args);
        std::string out = Expand(c.out, dir);
        for (std::size_t at = 0; (at = out.find(": set\n", at)) != std::string::npos; ++at)
            out.replace(at, 6, ": would set labels off -> on\n");
        EXPECT_EQ(run.out, out);
        EXPECT_EQ(run.err, Expand(c.err, dir));
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
    }
    EXPECT_EQ(ReadFile(dir / "a.trk"), kFull) << "a dry run";
}

// A list that cannot be read is a mistake in the command: nothing is
// touched, and the exit status says so.
TEST(KespCliNameLists, AListThatCannotBeReadTouchesNothing) {
    TempDir dir;
    WriteFile(dir / "a.trk", kFull);
    std::filesystem::create_directory(kesp::testing::PathOf(dir / "folder"));
    const std::string usage = "Run with --help for more information.\n";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"--files-from", "{dir}/none"}, "kesp-cli: --files-from {dir}/none: File not found.\n" + usage},
        {{"--files-from={dir}/folder"}, "kesp-cli: --files-from {dir}/folder: {dir}/folder is not a regular file.\n" + usage},
        {{"-0", "{dir}/a.trk"},
         "kesp-cli: --null requires --files-from.\nUsage: kesp-cli set [OPTIONS] TRACK...\n" + usage},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set", "--labels=on", "{dir}/a.trk"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        for (std::string& arg : args) arg = Expand(arg, dir);
        const Outcome run = RunCli(dir, args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.err, Expand(c.err, dir));
    }
    EXPECT_EQ(ReadFile(dir / "a.trk"), kFull);
}

#ifndef _WIN32
// "-" reads the list from standard input; a closed one is said to be.
TEST(KespCliNameLists, StandardInput) {
    TempDir dir;
    WriteFile(dir / "a.trk", kFull);
    WriteFile(dir / "list", dir / "a.trk\n");
    const auto withInput = [&](const char* redirect) {
        return RunCli(dir, {"-c", std::string("exec \"$0\" \"$@\" ") + redirect, KESP_CLI, "show", "-q", "--files-from", "-",
                            dir / "gone.trk"},
                      "/bin/sh");
    };
    const Outcome listed = withInput(("< '" + (dir / "list") + "'").c_str());
    EXPECT_EQ(listed.status, 1);
    EXPECT_EQ(listed.err, "kesp-cli: " + (dir / "gone.trk") + ": File not found.\n");
    const Outcome closed = withInput("<&-");
    EXPECT_EQ(closed.status, 2);
    EXPECT_EQ(closed.err, "kesp-cli: --files-from -: standard input is closed.\nRun with --help for more information.\n");
}
#endif

TEST(KespCliJson, AValueNotUnderstoodHasNoMeaning) {
    TempDir dir;
    WriteFile(dir / "a.trk", SmallTrack("1", "0", "1", "1", "9"));
    const Outcome run = RunCli(dir, {"show", "--json", dir / "a.trk"});
    EXPECT_EQ(run.status, 0);
    const auto filter = nlohmann::json::parse(run.out)[0]["options"]["map-filter"];
    EXPECT_EQ(filter["valueByte"], '9');
    EXPECT_EQ(filter["value"], nullptr);
    EXPECT_EQ(filter["editable"], false);
    EXPECT_EQ(filter["reason"], "The value \"9\" is not a digit from \"0\" to \"7\", so it cannot be changed");
}

// Readers share the track: a show runs while another holds it for reading.
TEST(KespCliLocks, ShowRunsBesideAnotherReader) {
    TempDir dir;
    WriteFile(dir / "a.trk", kFull);
    kesp::testing::LockedByOtherProcess reader(dir / "a.trk", kesp::testing::Hold::ForReading);
    const Outcome run = RunCli(dir, {"show", dir / "a.trk"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// A dry run opens and locks the track for writing as the real run would, so
// it fails where the real run would fail.
TEST(KespCliLocks, ADryRunFailsWhereTheRealRunWould) {
    TempDir dir;
    const std::string path = dir / "a.trk";
    WriteFile(path, kFull);
    const std::string cannotOpen = "kesp-cli: Cannot open file " + path + ": ";
    {
        kesp::testing::LockedByOtherProcess holder(path, kesp::testing::Hold::ForReading);
        const Outcome run = RunCli(dir, {"set", "--dry-run", "--labels=on", path});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, cannotOpen + kHeldCause + ".\n");
    }
#ifdef _WIN32
    const std::string program = KESP_CLI;
#else
    // A copy of the program that "nobody" may run, wherever the build lies.
    const std::string program = dir / "kesp-cli";
    std::filesystem::copy_file(KESP_CLI, program);
#endif
    const int status = kesp::testing::RunWithReadOnlyFile(path, [&] {
        const Outcome run = RunCli(dir, {"set", "--dry-run", "--labels=on", path}, program);
        return run.status == 1 && run.out.empty() && run.err == cannotOpen + "permission denied.\n" ? 0 : 1;
    });
    EXPECT_EQ(ReadFile(path), kFull);
    if (status == kesp::testing::kReadOnlyNotEnforced) GTEST_SKIP() << "this system lets root write a read-only file";
    EXPECT_EQ(status, 0);
}

#ifndef _WIN32
// Results that cannot be written out are a failure, and a closed standard
// output never becomes the track's descriptor. The message says which changes
// were saved all the same, and the bytes on disk agree with it.
TEST(KespCliOutput, AFullOrClosedOutputIsAnError) {
    TempDir dir;
    const std::string path = dir / "a.trk", other = dir / "b.trk";
    struct Case {
        std::vector<std::string> args;
        const char* saved;  // what the message adds
        std::string after;  // a.trk afterwards, and b.trk where it is named
    };
    const Case cases[] = {
        {{"show", path}, "", kFull},
        {{"set", "--dry-run", "--labels=on", path}, "", kFull},
        {{"set", "--labels=on", path}, " The changes to 1 track were saved.", SmallTrack("1", "1", "1", "1", "6")},
        {{"set", "--labels=on", path, other}, " The changes to 2 tracks were saved.",
         SmallTrack("1", "1", "1", "1", "6")},
    };
    // A reader gone away (`| head`) ends no batch half done.
    for (Output output : {Output::Full, Output::Closed, Output::BrokenPipe})
        for (const Case& c : cases) {
            WriteFile(path, kFull);
            WriteFile(other, kFull);
            const Outcome run = RunCli(dir, c.args, KESP_CLI, output);
            EXPECT_EQ(run.status, 1) << c.args.size();
            const std::string prefix = "kesp-cli: cannot write the results to standard output: ";
            ASSERT_EQ(run.err.rfind(prefix, 0), 0u) << run.err;
            EXPECT_EQ(run.err.substr(run.err.find('.', prefix.size()) + 1), std::string(c.saved) + "\n");
            // Only the value bytes of a real set changed.
            EXPECT_EQ(ReadFile(path), c.after);
            EXPECT_EQ(ReadFile(other), c.args.back() == other ? c.after : kFull);
        }
}

struct TerminalRun {
    std::string screen;
    int status = -1;
};
constexpr int kNoTerminal = -2;  // the system gave no pseudo-terminal

// Runs kesp-cli on a pseudo-terminal, as a user at a terminal would, and
// collects everything the terminal received; `input`, where given, is its
// standard input instead of the terminal. The test keeps its own hold on
// the terminal and writes a mark on it once the program has exited, so all the
// program wrote lies before the mark: the end of input a read reports when the
// program's side closes may come before the program's last bytes.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, int input = -1) {
    static constexpr char kMark[] = "<the program has exited>";
    int terminal = -1;
    int programSide = -1;
    if (::openpty(&terminal, &programSide, nullptr, nullptr, nullptr) != 0) return {"", kNoTerminal};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(terminal);
        if (::login_tty(programSide) != 0) ::_exit(126);
        if (input >= 0) ::dup2(input, STDIN_FILENO);
        std::vector<char*> argv{const_cast<char*>(KESP_CLI)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(KESP_CLI, argv.data());
        ::_exit(127);
    }
    TerminalRun run;
    std::thread marker([&] {
        ::waitpid(child, &run.status, 0);
        [[maybe_unused]] const ssize_t written = ::write(programSide, kMark, sizeof kMark - 1);
    });
    char buffer[4096];
    while (run.screen.find(kMark) == std::string::npos) {
        const ssize_t count = ::read(terminal, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        run.screen.append(buffer, count);
    }
    marker.join();
    ::close(programSide);
    ::close(terminal);
    if (const std::size_t mark = run.screen.find(kMark); mark != std::string::npos) run.screen.erase(mark);
    return run;
}

TEST(KespCliOutput, NamesCannotForgeLinesOrCommandTheTerminal) {
    TempDir dir;
    const std::string forged = dir / "x.trk: labels off -> on\nreal.trk";
    const std::string escape = dir / "\033]0;owned\007\033[2J\xc2\x9b" "1m.trk";
    WriteFile(forged, kFull);
    WriteFile(escape, kFull);
    const TerminalRun run = RunOnTerminal({"set", "--labels=on", forged, escape, dir / "gone\n.trk"});
    if (run.status == kNoTerminal) GTEST_SKIP() << "this machine gives no pseudo-terminals (no /dev/pts?)";
    const std::string& screen = run.screen;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
    // No escape byte reaches the screen: the names show theirs escaped, and
    // the progress line clears itself with spaces.
    EXPECT_EQ(screen.find('\033'), std::string::npos) << screen;
    EXPECT_EQ(screen.find("\xc2\x9b"), std::string::npos) << screen;
    EXPECT_NE(screen.find(dir / "x.trk: labels off -> on\\nreal.trk: labels off -> on"), std::string::npos) << screen;
    EXPECT_NE(screen.find("\\x1B]0;owned\\x07\\x1B[2J\\xC2\\x9B1m.trk: labels off -> on"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("kesp-cli: " + dir / "gone\\n.trk: File not found."), std::string::npos) << screen;
    EXPECT_EQ(ReadFile(forged), SmallTrack("1", "1", "1", "1", "6"));
}

// A run that has gone on for a second counts its tracks on a terminal: one
// line, rewritten in place, cleared before any other text and at the end,
// so that the screen holds what a run without it prints. Never on standard
// error that is no terminal, never with -q. The list of names comes a second
// late, which makes the run a long one.
TEST(KespCliOutput, ALongRunCountsItsTracksOnATerminalAlone) {
    TempDir dir;
    std::string list;
    for (const char* name : {"a.trk", "b.trk", "c.trk", "gone.trk"}) {
        if (std::string(name) != "gone.trk") WriteFile(dir / name, kFull);
        list += dir / name + "\n";
    }
    WriteFile(dir / "list", list);
    const auto lateList = [&](int end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        [[maybe_unused]] const ssize_t written = ::write(end, list.data(), list.size());
        ::close(end);
    };
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        std::vector<std::string> args = {"show", "--files-from", "-"};
        if (quiet) args.push_back("-q");
        std::vector<std::string> listed = args;
        listed[2] = dir / "list";
        const Outcome plain = RunCli(dir, listed);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        std::thread writer(lateList, ends[1]);
        const TerminalRun run = RunOnTerminal(args, ends[0]);
        writer.join();
        ::close(ends[0]);
        if (run.status == kNoTerminal) GTEST_SKIP() << "this machine gives no pseudo-terminals (no /dev/pts?)";
        EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 1) << run.status;
        // The screen without its progress lines and their clearing.
        std::string rest;
        bool counted = false;
        for (std::size_t at = 0; at < run.screen.size();) {
            const std::size_t line = run.screen.find(" of 4 tracks", at);
            const std::size_t begin = line == std::string::npos ? std::string::npos : run.screen.rfind('\r', line);
            if (begin == std::string::npos || begin < at) {
                rest += run.screen.substr(at);
                break;
            }
            counted = true;
            rest += run.screen.substr(at, begin - at);
            std::size_t after = line + 12;
            after = run.screen.find_first_not_of(' ', after);
            // Rewritten, or cleared with spaces before anything else.
            ASSERT_NE(after, std::string::npos) << "a progress line left on the screen";
            if (run.screen.compare(after, 1, "\r") == 0 && run.screen.compare(after + 1, 1, " ") == 0) {
                after = run.screen.find_first_not_of(' ', after + 1);
                ASSERT_EQ(run.screen.compare(after, 1, "\r"), 0) << run.screen.substr(begin, 80);
                ++after;
            } else {
                ASSERT_EQ(run.screen.compare(after, 1, "\r"), 0) << run.screen.substr(begin, 80);
            }
            at = after;
        }
        EXPECT_EQ(counted, !quiet) << run.screen;
        for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos;) rest.erase(at, 1);
        EXPECT_EQ(rest, plain.out + plain.err);
        // Standard error that is no terminal gets the messages alone, however
        // long the run.
        const Outcome piped = RunCli(dir, {"-c", "(sleep 1.2; cat \"$1\") | \"$0\" show --files-from -", KESP_CLI, dir / "list"},
                                     "/bin/sh");
        EXPECT_EQ(piped.err, plain.err);
    }
}

// Runs `body` in a child process over and over until stopped.
class Loop {
public:
    explicit Loop(const std::function<void()>& body) {
        child_ = ::fork();
        if (child_ == 0) {
            for (int i = 0; i < 100000; ++i) body();  // bounded, should the test die
            ::_exit(0);
        }
    }
    ~Loop() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

private:
    pid_t child_ = -1;
};

const std::string kAllOn = SmallTrack("1", "1", "1", "1", "7");
const std::string kAllOff = SmallTrack("0", "0", "0", "0", "0");
const std::vector<std::string> kSetAllOn = {"set", "-q", "--aircraft-switching=on", "--labels=on",
                                            "--external-views=on", "--map-view=on", "--map-filter=own,allied,enemy"};
const std::vector<std::string> kSetAllOff = {"set", "-q", "--aircraft-switching=off", "--labels=off",
                                             "--external-views=off", "--map-view=off", "--map-filter=none"};

// While other processes read the same track in a loop, every set writes all
// its bytes or none, and its exit status and message say which.
TEST(KespCliRaces, ASetWhileOthersReadIsAllOrNothing) {
    TempDir dir;
    const std::string path = dir / "a.trk";
    WriteFile(path, kAllOff);
    Loop shows([&] { RunCli(dir, {"show", path}); });
    Loop scans([&] {
        try {
            kesp::ReadTrackOptions(path);
        } catch (const std::exception&) {
        }
    });
    int written = 0;
    for (int run = 0; run < 150; ++run) {
        const std::string before = ReadFile(path);
        std::vector<std::string> args = before == kAllOff ? kSetAllOn : kSetAllOff;
        args.push_back(path);
        const Outcome outcome = RunCli(dir, args);
        const std::string after = ReadFile(path);
        if (outcome.status == 0) {
            ASSERT_EQ(after, before == kAllOff ? kAllOn : kAllOff) << "run " << run;
            ASSERT_EQ(outcome.err, "");
            ++written;
        } else {
            ASSERT_EQ(after, before) << "run " << run << ": " << outcome.err;
            ASSERT_EQ(outcome.status, 1);
            ASSERT_FALSE(outcome.err.empty());
        }
    }
    EXPECT_GT(written, 0);
}

// The track's name is a link swapped between two tracks during the saves:
// each save's bytes all land in one track, and a failed one changes none,
// unless it says that the name came to mean another track after the writes.
TEST(KespCliRaces, ALinkSwappedDuringSavesNeverSplitsASave) {
    TempDir dir;
    const std::string link = dir / "link.trk";
    WriteFile(dir / "a.trk", kAllOff);
    WriteFile(dir / "b.trk", kAllOff);
    ASSERT_EQ(::symlink("a.trk", link.c_str()), 0);
    std::atomic<int> turn = 0;
    Loop swapper([&] {
        const std::string next = dir / "next.trk";
        ::unlink(next.c_str());
        if (::symlink(++turn % 2 ? "b.trk" : "a.trk", next.c_str()) == 0) ::rename(next.c_str(), link.c_str());
    });
    int written = 0;
    for (int run = 0; run < 150; ++run) {
        const std::string a = ReadFile(dir / "a.trk");
        const std::string b = ReadFile(dir / "b.trk");
        const bool toOn = run % 2 == 0;
        std::vector<std::string> args = toOn ? kSetAllOn : kSetAllOff;
        args.push_back(link);
        const Outcome outcome = RunCli(dir, args);
        const std::string target = toOn ? kAllOn : kAllOff;
        const std::string a2 = ReadFile(dir / "a.trk");
        const std::string b2 = ReadFile(dir / "b.trk");
        for (const std::string* now : {&a2, &b2})
            ASSERT_TRUE(*now == kAllOn || *now == kAllOff) << "run " << run << ": a track holds part of a save";
        const int changed = (a2 != a) + (b2 != b);
        if (outcome.status == 0) {
            ASSERT_LE(changed, 1) << "run " << run;
            if (changed == 1) {
                ASSERT_TRUE(a2 != a ? a2 == target : b2 == target);
            }
            written += changed;
        } else if (outcome.err.find("was replaced while it was saved") != std::string::npos) {
            ASSERT_LE(changed, 1) << "run " << run << ": " << outcome.err;
        } else {
            ASSERT_EQ(changed, 0) << "run " << run << ": " << outcome.err;
        }
    }
    EXPECT_GT(written, 0);
}

#endif

#ifdef _WIN32
// Windows shells pass wildcards on as they are: the program expands them, as
// the C runtime would, and a pattern that matches nothing is a missing file.
// The system's search matches short 8.3 names too ("C~1.TRK" for
// "c.trkbak"); only long names the pattern matches are tracks, and a track
// whose name looks like an option is a track all the same.
TEST(KespCliWindows, WildcardsNameOnlyTheTracksTheyShow) {
    TempDir dir;
    for (const char* name : {"a.trk", "c.trkbak", "e.trk~", "g.trk1", "--labels=on", "--dry-run"})
        WriteFile(dir / name, kFull);
    Outcome run = RunCli(dir, {"set", "-q", "--map-view=off", dir / "*.trk"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "a.trk"), SmallTrack("1", "0", "1", "0", "6"));
    for (const char* name : {"c.trkbak", "e.trk~", "g.trk1"}) EXPECT_EQ(ReadFile(dir / name), kFull) << name;
    run = RunCli(dir, {"set", "-q", "--aircraft-switching=off", dir / "--*"});
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* name : {"--labels=on", "--dry-run"})
        EXPECT_EQ(ReadFile(dir / name), SmallTrack("0", "0", "1", "1", "6")) << name;
    EXPECT_EQ(ReadFile(dir / "a.trk"), SmallTrack("1", "0", "1", "0", "6")) << "no option came from a name";
}

// A path may begin with a slash (the root of the current drive): it is a
// track, never an option, and "/?" alone asks for the help. Under Wine such a
// path is a Unix one, so the track named is one that exists on neither.
TEST(KespCliWindows, ASlashBeginsAPathAndSlashQuestionMarkAsksForHelp) {
    TempDir dir;
    const Outcome show = RunCli(dir, {"show", "/no/such/folder/x.trk"});
    EXPECT_EQ(show.status, 1) << show.err;
    EXPECT_EQ(show.err, "kesp-cli: /no/such/folder/x.trk: Invalid filename.\n");
    const Outcome help = RunCli(dir, {"/?"});
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find("Usage: kesp-cli [OPTIONS] SUBCOMMAND"), std::string::npos) << help.out;
}

// What a console shows, up to the cursor's line.
std::wstring ConsoleText(HANDLE screen) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(screen, &info)) return {};
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwCursorPosition.Y + 1);
    std::wstring shown(cells, L' ');
    DWORD read = 0;
    if (!::ReadConsoleOutputCharacterW(screen, shown.data(), cells, COORD{0, 0}, &read)) return {};
    shown.resize(read);
    return shown;
}

// In a console every letter is right, whatever the console's code page: the
// program writes UTF-16 to it. The test makes a console of its own, which
// the program inherits, and reads back what the console shows. Under Wine
// that console is Wine's own conhost, not Windows' console host, and the
// characters are read from its screen buffer the same way.
TEST(KespCliWindows, AConsoleShowsEveryLetter) {
    TempDir dir;
    const std::string track = dir / "Überflug трек.trk";
    WriteFile(track, kFull);
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    ::SetConsoleOutputCP(437);  // a code page that has no Cyrillic
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    std::wstring commandLine = L"\"" + kesp::sys::Widen(KESP_CLI) + L"\" show \"" + kesp::sys::Widen(track) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process));
    // A show of one small track ends in moments; one that does not is a
    // fault to report, not to wait for. (Under the i386 Wine, with other
    // tests running beside it, it now and then never ends; Windows has not
    // been seen to do so.)
    const bool ended = ::WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) ::TerminateProcess(process.hProcess, 1);
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    const std::wstring shown = ConsoleText(screen);
    EXPECT_TRUE(ended) << "kesp-cli did not end; the console shows: " << kesp::sys::Narrow(shown);
    ::CloseHandle(screen);
    ::FreeConsole();
    EXPECT_EQ(status, 0u);
    EXPECT_NE(shown.find(L"Überflug трек.trk"), std::wstring::npos) << kesp::sys::Narrow(shown);
    EXPECT_NE(shown.find(L"labels: off"), std::wstring::npos) << kesp::sys::Narrow(shown);
}

// A name a pattern matched is opened as the folder listed it: NTFS holds
// "e.trk." beside "e.trk", and the plain form of "e.trk." is "e.trk". Under
// Wine both lie on a Unix file system, where the same holds; the dotted one
// is made through its \\?\ form, which every system takes as it stands.
TEST(KespCliWindows, ANameEndingInADotIsTheTrackThePatternMatched) {
    TempDir dir;
    std::string exact = "\\\\?\\" + (dir / "e.trk.");
    std::replace(exact.begin(), exact.end(), '/', '\\');
    WriteFile(dir / "e.trk", kFull);
    WriteFile(exact, kFull);
    const Outcome run = RunCli(dir, {"set", "--labels=on", dir / "*.trk."});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, (dir / "e.trk.") + ": labels off -> on\n");
    EXPECT_EQ(ReadFile(exact), SmallTrack("1", "1", "1", "1", "6"));
    EXPECT_EQ(ReadFile(dir / "e.trk"), kFull);
    // The name as shown, given again, is the same track.
    const Outcome show = RunCli(dir, {"show", "--json", dir / "e.trk.", dir / "e.trk"});
    EXPECT_EQ(show.status, 0) << show.err;
    const auto documents = nlohmann::json::parse(show.out);
    EXPECT_EQ(documents[0]["path"], dir / "e.trk.");
    EXPECT_EQ(documents[0]["options"]["labels"]["value"], true);
    EXPECT_EQ(documents[1]["options"]["labels"]["value"], false);
    // The folder's removal goes by plain names, which cannot reach it.
    std::filesystem::remove(kesp::testing::PathOf(exact));
}

// The plain form of a name drops the trailing dots and spaces of every part,
// not only of the last: "a.\\b.trk" would reach "a\\b.trk", and NTFS holds a
// folder "a." beside "a". Named or matched, relative or full, the track is
// the one in the folder named, and the name said is the name given. Under
// Wine the folders lie on a Unix file system, where the same holds; they are
// made through the \\?\ form, which every system takes as it stands.
// Wine's plain form drops a trailing dot from a folder's part but keeps a
// trailing space, so there only the cases with a dot would fail without the
// \\?\ form; Windows drops both.
TEST(KespCliWindows, APartEndingInADotOrASpaceIsTheFolderNamed) {
    TempDir dir;
    std::string exact = "\\\\?\\" + dir.path();
    std::replace(exact.begin(), exact.end(), '/', '\\');
    const std::vector<std::string> folders = {"a", "a.", "a "};
    for (const std::string& folder : folders)
        std::filesystem::create_directory(kesp::testing::PathOf(exact + "\\" + folder));
    const struct {
        std::string argument;
        std::string folder;
        std::string said;
    } cases[] = {
        {"a.\\b.trk", "a.", "a.\\b.trk"},
        {"a.\\*.trk", "a.", "a.\\b.trk"},
        {"a \\b.trk", "a ", "a \\b.trk"},
        {"a /*.trk", "a ", "a /b.trk"},
        {dir / "a./b.trk", "a.", dir / "a./b.trk"},
        {dir / "x/../a./*.trk", "a.", dir / "x/../a./b.trk"},
    };
    const std::string start = std::filesystem::current_path().string();
    for (const auto& c : cases) {
        for (const std::string& folder : folders) WriteFile(exact + "\\" + folder + "\\b.trk", kFull);
        std::filesystem::current_path(kesp::testing::PathOf(dir.path()));
        const Outcome set = RunCli(dir, {"set", "--labels=on", c.argument});
        const Outcome show = RunCli(dir, {"show", "--json", c.argument});
        std::filesystem::current_path(start);
        EXPECT_EQ(set.status, 0) << c.argument << ": " << set.err;
        EXPECT_EQ(set.out, c.said + ": labels off -> on\n") << c.argument;
        for (const std::string& folder : folders)
            EXPECT_EQ(ReadFile(exact + "\\" + folder + "\\b.trk"),
                      folder == c.folder ? SmallTrack("1", "1", "1", "1", "6") : kFull)
                << c.argument << " in " << folder;
        ASSERT_EQ(show.status, 0) << c.argument << ": " << show.err;
        const auto shown = nlohmann::json::parse(show.out);
        EXPECT_EQ(shown.size(), 1u) << c.argument;
        EXPECT_EQ(shown[0]["path"], c.said) << c.argument;
        EXPECT_EQ(shown[0]["options"]["labels"]["value"], true) << c.argument;
    }
    // The folder's removal goes by plain names, which cannot reach them.
    for (const char* folder : {"a.", "a "})
        std::filesystem::remove_all(kesp::testing::PathOf(exact + "\\" + folder));
}

// A pattern's letters match without regard to case as the file system
// compares names, beyond a-z too. Under Wine the comparison is Wine's own,
// with its own table of capitals.
TEST(KespCliWindows, PatternsFoldCaseAsTheFileSystemDoes) {
    TempDir dir;
    for (const char* name : {"Überflug.trk", "überall.trk", "uberflug.trk", "Трек.trk", "трос.trk"})
        WriteFile(dir / name, kFull);
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"ü*.trk", {"überall.trk", "Überflug.trk"}},
        {"ÜBER*.TRK", {"überall.trk", "Überflug.trk"}},
        {"тре?.trk", {"Трек.trk"}},
        {"Т*.trk", {"Трек.trk", "трос.trk"}},
    };
    for (const auto& [pattern, names] : cases) {
        const Outcome run = RunCli(dir, {"show", "--json", dir / pattern});
        EXPECT_EQ(run.status, 0) << pattern << ": " << run.err;
        std::vector<std::string> shown, wanted;
        for (const auto& document : nlohmann::json::parse(run.out)) shown.push_back(document["path"]);
        for (const std::string& name : names) wanted.push_back(dir / name);
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(shown, wanted) << pattern;
    }
}

// The console of a process, read and typed into from outside, as its user
// would. Attaching makes this process one of the console's, so it attaches
// only for a moment and only once the program had its start.
class ConsoleOf {
public:
    explicit ConsoleOf(DWORD process) {
        ::FreeConsole();
        attached_ = ::AttachConsole(process) != 0;
    }
    ConsoleOf(const ConsoleOf&) = delete;
    ConsoleOf& operator=(const ConsoleOf&) = delete;
    ~ConsoleOf() { ::FreeConsole(); }
    std::wstring Text() const { return attached_ ? ConsoleText(Open(L"CONOUT$").get()) : std::wstring(); }
    void PressAKey() const {
        if (!attached_) return;
        INPUT_RECORD keys[2] = {};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = VK_SPACE;
            keys[i].Event.KeyEvent.uChar.UnicodeChar = L' ';
        }
        DWORD written = 0;
        ::WriteConsoleInputW(Open(L"CONIN$").get(), keys, 2, &written);
    }

private:
    static std::unique_ptr<void, decltype(&::CloseHandle)> Open(const wchar_t* name) {
        return {::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr),
                &::CloseHandle};
    }
    bool attached_ = false;
};

// Started from Explorer, the program has a console of its own, which closes
// with it: there, with nothing to do, it shows its help until a key is
// pressed. In a console it shares with a shell it ends at once, a mistake in
// the command. Under Wine the new console is Wine's conhost, read and typed
// into the same way.
TEST(KespCliWindows, AConsoleOfItsOwnShowsTheHelpUntilAKeyIsPressed) {
    std::wstring commandLine = L"\"" + kesp::sys::Widen(KESP_CLI) + L"\"";
    std::wstring shown;
    DWORD status = 1;
    // A look that came before the program counted its console's processes
    // would be counted too: then the program ends at once, and it starts
    // again with a longer wait before the look.
    for (DWORD before = 500; before <= 4000 && shown.find(L"Press any key") == std::wstring::npos; before *= 2) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                                     nullptr, &startup, &process));
        ::Sleep(before);
        for (int look = 0; look < 50 && shown.find(L"Press any key") == std::wstring::npos; ++look, ::Sleep(100)) {
            if (::WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0) break;
            shown = ConsoleOf(process.dwProcessId).Text();
        }
        // A key pressed before the program asks is not taken: it is pressed
        // until the program ends.
        for (int press = 0; press < 50 && ::WaitForSingleObject(process.hProcess, 200) == WAIT_TIMEOUT; ++press)
            ConsoleOf(process.dwProcessId).PressAKey();
        if (::WaitForSingleObject(process.hProcess, 0) != WAIT_OBJECT_0) ::TerminateProcess(process.hProcess, 99);
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hProcess);
        ::CloseHandle(process.hThread);
    }
    EXPECT_NE(shown.find(L"Usage: kesp-cli [OPTIONS] SUBCOMMAND"), std::wstring::npos) << kesp::sys::Narrow(shown);
    EXPECT_NE(shown.find(L"Press any key to close this window."), std::wstring::npos) << kesp::sys::Narrow(shown);
    EXPECT_EQ(status, 0u);

    // In the console of this test, which it shares, nothing waits.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole()) << ::GetLastError();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                 &process));
    EXPECT_EQ(::WaitForSingleObject(process.hProcess, 10000), WAIT_OBJECT_0);
    ::GetExitCodeProcess(process.hProcess, &status);
    ::TerminateProcess(process.hProcess, 99);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
    ::FreeConsole();
    EXPECT_EQ(status, 2u);
}

TEST(KespCliWindows, ExpandsWildcardsItself) {
    TempDir dir;
    for (const char* name : {"b.trk", "a.trk", "Überflug.trk", "трек.trk", "notes.txt"}) WriteFile(dir / name, kFull);
    const Outcome run = RunCli(dir, {"show", "--json", dir / "*.trk", dir / "none*.trk"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "kesp-cli: " + (dir / "none*.trk") + ": File not found.\n");
    std::vector<std::string> paths;
    for (const auto& document : nlohmann::json::parse(run.out)) paths.push_back(document["path"]);
    EXPECT_EQ(paths, (std::vector<std::string>{dir / "a.trk", dir / "b.trk", dir / "Überflug.trk", dir / "трек.trk",
                                               dir / "none*.trk"}));
}
#endif

TEST(KespCliHelp, NeedsNoDisplay) {
    TempDir dir;
#ifndef _WIN32
    ::unsetenv("DISPLAY");
#endif
    const Outcome run = RunCli(dir, {"--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("show"), std::string::npos);
    EXPECT_NE(run.out.find("set"), std::string::npos);
}

}  // namespace
