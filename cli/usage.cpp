/*
 * Finds the first word of a command line that the CLI11 definitions do not know and phrases a
 * message about it, with a suggestion when a known name is close enough. UnknownName goes through
 * the arguments from left to right, moves down into a subcommand when one matches, and looks
 * options up in the current command and its parents. On a miss it passes the word to
 * UnknownCommand or UnknownOption, which ask Nearest for the candidate with the smallest Distance.
 * No state is kept between calls.
 */
#include "cli/usage.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>

namespace tarvex::cli {
namespace {

// std::tolower is undefined for negative values other than EOF, and a plain char above 127 may be
// negative, hence the cast to unsigned char first.
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Changes from `a` to `b`: a letter added, dropped, replaced, or two neighbours swapped.
std::size_t Distance(std::string_view a, std::string_view b) {
    // d[i][j] is the number of changes between the first i letters of `a` and the first j of `b`.
    // Row and column 0 stand for an empty prefix, so an empty word is as far away as the other
    // word is long.
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t cost = Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The swap case: "recrods" against "records" has "ro" where "or" is wanted, which
            // costs 1 here and would cost 2 as two replacements.
            if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) &&
                Lower(a[i - 2]) == Lower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// `command` and the commands above it, whose options it takes too (the parser falls through).
std::vector<const CLI::App*> Chain(const CLI::App& command) {
    // The order is from `command` itself up to the root, so OptionNamed finds a command's own
    // option before a parent's of the same name.
    std::vector<const CLI::App*> chain;
    for (const CLI::App* at = &command; at != nullptr; at = at->get_parent()) chain.push_back(at);
    return chain;
}

const CLI::Option* OptionNamed(const CLI::App& command, const std::string& name) {
    for (const CLI::App* at : Chain(command)) {
        for (const CLI::Option* option : at->get_options()) {
            if (option->nonpositional() && option->check_name(name)) return option;
        }
    }
    return nullptr;
}

// The option names worth suggesting: hidden ones (an empty group) are left out.
std::vector<std::string> OptionNames(const CLI::App& command) {
    std::vector<std::string> names;
    for (const CLI::App* at : Chain(command)) {
        for (const CLI::Option* option : at->get_options()) {
            if (option->get_group().empty()) continue;
            for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
            for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        }
    }
    return names;
}

std::vector<const CLI::App*> Subcommands(const CLI::App& command) {
    // The overload with a filter goes through the defined subcommands; without one, CLI11 returns
    // only those already parsed.
    return command.get_subcommands([](const CLI::App*) { return true; });
}

// "tarvex-cli records get": the words that lead to `command`.
std::string PathOf(const CLI::App& command) {
    std::string path;
    for (const CLI::App* at : Chain(command)) {
        // The chain starts at the innermost command, so each name goes in front of the path built
        // so far.
        path = at->get_name() + (path.empty() ? "" : " " + path);
    }
    return path;
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string UnknownCommand(const CLI::App& command, const std::string& word) {
    std::vector<std::string> names;
    for (const CLI::App* sub : Subcommands(command)) names.push_back(sub->get_name());
    std::string message = "unknown command " + Quoted(word);
    if (const auto nearest = Nearest(word, names))
        return message + "; did you mean " + Quoted(*nearest) + "?";
    message += "; the commands are";
    for (std::size_t i = 0; i < names.size(); ++i) message += (i == 0 ? " " : ", ") + names[i];
    return message + ".";
}

std::string UnknownOption(const CLI::App& command, const std::string& name) {
    const std::string message = "unknown option " + Quoted(name);
    if (const auto nearest = Nearest(name, OptionNames(command))) {
        return message + "; did you mean " + Quoted(*nearest) + "?";
    }
    return message + "; " + Quoted(PathOf(command) + " --help") + " lists the options.";
}

}  // namespace

std::optional<std::string> Nearest(std::string_view word,
                                   const std::vector<std::string>& candidates) {
    std::optional<std::string> nearest;
    // The limit grows with the word: 3 letters give 1 + 1, so one change is accepted; 7 letters
    // give 2 + 1, so two are. Longer words stay at two.
    std::size_t best = std::clamp<std::size_t>(word.size() / 3, 1, 2) + 1;  // at most this close
    for (const std::string& candidate : candidates) {
        const std::size_t distance = Distance(word, candidate);
        // Strictly smaller, so of two equally close candidates the earlier one in the list wins.
        if (distance < best) {
            best = distance;
            nearest = candidate;
        }
    }
    return nearest;
}

std::optional<std::string> UnknownName(const CLI::App& app, const std::vector<std::string>& args) {
    const CLI::App* command = &app;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // What follows "--" is positional by convention, so no name is looked for there.
        if (arg == "--") break;
        if (arg.size() > 1 && arg[0] == '-') {
            // "--port=P" and "-pP" carry their value; a short flag may have others after it.
            const std::string name =
                arg[1] == '-' ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
            const CLI::Option* option = OptionNamed(*command, name);
            if (option == nullptr) return UnknownOption(*command, name);
            // In "--port P" the value is skipped, or it would be taken for a command. In
            // "--port=P" `arg` is longer than `name`, so the next word is still examined.
            if (option->get_items_expected_max() > 0 && arg == name) ++i;  // its value follows
            continue;
        }
        const auto subcommands = Subcommands(*command);
        if (subcommands.empty()) continue;  // a value of the command
        const auto next =
            std::find_if(subcommands.begin(), subcommands.end(),
                         [&arg](const CLI::App* sub) { return sub->check_name(arg); });
        // A command with subcommands takes a plain word only as one of their names; only a command
        // without any lets the word pass as a value.
        if (next == subcommands.end()) return UnknownCommand(*command, arg);
        command = *next;
    }
    return std::nullopt;
}

}  // namespace tarvex::cli
