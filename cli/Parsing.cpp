#include "Parsing.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <optional>
#include <sstream>
#include <vector>

#include "KESPVersion.h"
#include "OptionText.h"
#include "Printable.h"
#include "Report.h"
#include "TrackNames.h"
#include "kesp/TrackOptions.h"

namespace kesp::cli {
namespace {

std::string Lowered(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The switch a value names, in any letter case, or the text of what is
// wrong with it.
std::variant<bool, std::string> ParseSwitch(const std::string& value) {
    const std::string word = Lowered(value);
    for (const char* on : {"on", "true", "yes", "1"})
        if (word == on) return true;
    for (const char* off : {"off", "false", "no", "0"})
        if (word == off) return false;
    return "\"" + value + "\" is neither on nor off (nor true, false, yes, no, 1, 0)";
}

// The filter a list names, in any letter case, or the text of what is wrong
// with it.
std::variant<kesp::ViewFilter, std::string> ParseFilter(const std::string& value) {
    constexpr const char* kKnown = "none, all, own, allied, enemy";
    const std::string list = Lowered(value);
    if (list == "none") return kesp::ViewFilter{};
    if (list == "all") return kesp::ViewFilter{true, true, true};
    for (const char* alone : {"none", "all"})
        if (("," + list + ",").find("," + std::string(alone) + ",") != std::string::npos)
            return "\"" + std::string(alone) + "\" stands alone; name it, or some of own, allied, enemy";
    kesp::ViewFilter filter;
    std::stringstream items(list + ",");
    std::string item;
    while (std::getline(items, item, ',')) {
        if (item == "own")
            filter.myPlane = true;
        else if (item == "allied")
            filter.allied = true;
        else if (item == "enemy")
            filter.enemy = true;
        else if (item.empty())
            return "\"" + value + "\" has an empty item; name some of " + kKnown;
        else
            return "\"" + item + "\" is not one of " + kKnown;
    }
    return filter;
}

// Mistakes the parser would word badly, found before it runs; arguments
// after "--" are tracks. "--labels=" with nothing after it would take the
// next argument as its value, and a track whose name begins with a dash
// would be taken for an unknown option and reported as a missing track.
// `parsers`: the program's and its commands', whose options are known.
std::optional<CLI::ValidationError> MisusedArgument(int argc, char** argv, const std::vector<const CLI::App*>& parsers) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") break;
        if (argument.size() < 2 || argument.front() != '-') continue;
        const std::string name = argument.substr(0, argument.find('='));
        const CLI::Option* option = nullptr;
        for (const CLI::App* parser : parsers)
            if (!option) option = parser->get_option_no_throw(name);
        if (!option)
            return CLI::ValidationError("\"" + argument +
                                        "\" is no option; put -- before tracks whose names begin with a dash");
        if (argument == name + "=" && option->get_expected_min() > 0)
            return CLI::ValidationError(name, "needs a value after \"=\"");
    }
    return std::nullopt;
}

// Whether `option` is among the arguments before "--", with its value
// after it or after "=".
bool GivenBeforeTracks(int argc, char** argv, const std::string& option) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--") return false;
        if (argument == option || argument.rfind(option + "=", 0) == 0) return true;
    }
    return false;
}

// The usage line of the command the arguments name, or the program's.
std::string UsageOf(const CLI::App& app, int argc, char** argv) {
    const CLI::App* command = &app;
    for (int i = 1; i < argc && command == &app; ++i)
        for (const CLI::App* sub : app.get_subcommands({}))
            if (sub->get_name() == argv[i]) command = sub;
    const std::string name = command == &app ? kProgram : std::string(kProgram) + " " + command->get_name();
    std::string usage = CLI::Formatter().make_usage(command, name);
    // CLI11 ends it with an empty line.
    while (usage.size() > 1 && usage[usage.size() - 1] == '\n' && usage[usage.size() - 2] == '\n') usage.pop_back();
    return usage;
}

// Started from Explorer, the program has a console of its own, which would
// close before anyone read an error: it shows the help until a key is pressed.
int HelpBeforeTheConsoleCloses(const CLI::App& app) {
    std::cout << app.help() << "\nkesp-cli works in a Command Prompt or PowerShell: open one and type, for example,\n"
              << "  kesp-cli show \"C:\\Games\\LOMAC\\Tracks\\My flight.trk\"\n\n"
              << "Press any key to close this window." << std::flush;
    WaitForAKey();
    return 0;
}

}  // namespace

int UsageError(const std::exception& error, const std::string& usage) {
    std::cerr << kProgram << ": " << Printable(kesp::AsSentence(error.what())) << "\n"
              << usage << "Run with --help for more information.\n";
    return 2;
}

std::variant<Command, int> Parse(CommandLine& line) {
    const int argc = line.argc();
    char** const argv = line.argv();
    CLI::App app{"Shows and sets the replay options of tracks, in place.", kProgram};
    // An argument that begins with a slash is a path (/tracks/x.trk), never
    // an option, on Windows too. Set before the commands are added, which
    // take it over.
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string(kProgram) + " " + kesp::kVersion);
    // Every command's options at once: the manual page is made from it.
    app.set_help_all_flag("--help-all", "Print the help of every command and exit");
    app.require_subcommand(1);

    std::vector<std::string> tracks;
    bool recursive = false;
    std::string listFile;
    bool nulEnded = false;
    // Tracks may all come from a list.
    const bool listed = GivenBeforeTracks(argc, argv, "--files-from");
    constexpr const char* kListHelp =
        "Take the tracks (or folders) named in FILE too, after those named here: one a line, empty lines skipped; "
        "- for standard input";
    constexpr const char* kNulHelp = "The names in the --files-from list end in NUL, as find -print0 writes them";
    constexpr const char* kTracksHelp =
        "Tracks, or folders: a folder stands for the tracks in it (*.trk, any letter case), in the order of their "
        "names";
    constexpr const char* kRecursiveHelp =
        "Take the tracks in the subfolders of each folder named too (links to folders inside are not followed)";
    Command command;
    ShowAsked& showAsked = command.showAsked;
    CLI::App* show = app.add_subcommand("show", "List the five options of each track");
    CLI::Option* showJson = show->add_flag("--json", showAsked.json, "Print one JSON document for scripts");
    show->add_flag("-q,--quiet", showAsked.quiet, "Print nothing but errors; the exit status tells")->excludes(showJson);
    show->add_flag("-r,--recursive", recursive, kRecursiveHelp);
    CLI::Option* showList = show->add_option("--files-from", listFile, kListHelp)->type_name("FILE");
    show->add_flag("-0,--null", nulEnded, kNulHelp)->needs(showList);
    show->add_option("TRACK", tracks, kTracksHelp)->required(!listed);

    SetAsked& setAsked = command.setAsked;
    std::array<std::string, 5> asked;
    CLI::App* set = app.add_subcommand("set", "Set options in every track named");
    // Each value's own parser says what is wrong with it.
    const auto checkedBy = [](auto parse, const char* name) {
        return CLI::Validator(
            [parse](std::string& value) {
                const auto parsed = parse(value);
                return std::holds_alternative<std::string>(parsed) ? std::get<std::string>(parsed) : std::string();
            },
            name);
    };
    const CLI::Validator onOff = checkedBy(ParseSwitch, "on|off");
    const CLI::Validator filterList = checkedBy(ParseFilter, "LIST");
    for (std::size_t k = 0; k < kOptionNames.size(); ++k) {
        const std::string flag = std::string("--") + kOptionNames[k];
        if (kesp::kEntries[k].encoding == kesp::Encoding::Flag)
            set->add_option(flag, asked[k], "on or off (also true/false, yes/no, 1/0, in any letter case)")
                ->check(onOff);
        else
            set->add_option(flag, asked[k], "none, all, or a comma list of own, allied, enemy (any letter case)")
                ->check(filterList);
    }
    set->add_flag("--dry-run", setAsked.dryRun, "Say what would change and write nothing");
    set->add_flag("--preserve-time", setAsked.keepTime, "Keep each track's modification time");
    CLI::Option* setJson =
        set->add_flag("--json", setAsked.json, "Print one JSON document for scripts: per track what changed, or why not");
    set->add_flag("-q,--quiet", setAsked.quiet, "Print nothing but errors")->excludes(setJson);
    set->add_flag("-r,--recursive", recursive, kRecursiveHelp);
    CLI::Option* setList = set->add_option("--files-from", listFile, kListHelp)->type_name("FILE");
    set->add_flag("-0,--null", nulEnded, kNulHelp)->needs(setList);
    set->add_option("TRACK", tracks, kTracksHelp)->required(!listed);

    if (argc == 1 && ConsoleIsItsOwn()) return HelpBeforeTheConsoleCloses(app);
    try {
        if (auto misused = MisusedArgument(argc, argv, {&app, show, set})) throw *misused;
        app.parse(argc, argv);
        if (set->parsed()) {
            bool any = false;
            for (std::size_t k = 0; k < asked.size(); ++k) {
                if (set->get_option(std::string("--") + kOptionNames[k])->count() == 0) continue;
                any = true;
                setAsked.values[k] =
                    kesp::kEntries[k].encoding == kesp::Encoding::Flag
                        ? kesp::EncodeFlag(std::get<bool>(ParseSwitch(asked[k])))
                        : kesp::EncodeFilter(std::get<kesp::ViewFilter>(ParseFilter(asked[k])));
            }
            if (!any) throw CLI::ValidationError("set", "name at least one option to set");
        }
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) return app.exit(error);  // --help, --version
        return UsageError(error, UsageOf(app, argc, argv));
    }
    command.show = show->parsed();
    Tracks named = line.Expanded(std::move(tracks));
    if (listed) AddNamesListedIn(listFile, nulEnded, named);
    command.tracks = WithFolders(std::move(named), recursive);
    return command;
}

}  // namespace kesp::cli
