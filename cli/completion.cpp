/*
 * Turns the CLI11 command tree into one bash function. Add walks the tree recursively and fills a
 * Script; BashCompletion prints its tables as `case` branches. When the shell runs the function,
 * it rebuilds the command path from the words already typed, completes a value if the previous
 * word is an option that takes one, and otherwise offers the words of that path.
 */
#include "cli/completion.h"

#include <CLI/CLI.hpp>
#include <map>
#include <set>

#include "meter/devicetype.h"

namespace tarvex::cli {
namespace {

// What completes an option's value, by its type name; nothing for free text.
std::string ValueWords(const std::string& typeName) {
    if (typeName == "MODEL") {
        std::string models;
        for (const char* model : kModelNames)
            models += std::string(models.empty() ? "" : " ") + model;
        return "compgen -W \"" + models + "\" -- \"$cur\"";
    }
    if (typeName == "FILE" || typeName == "PORT") return "compgen -f -- \"$cur\"";
    // BashCompletion turns an empty text into a branch that returns with no suggestions.
    return "";
}

// CLI11 hides an option whose group name is empty from its help, so completion leaves it out as
// well.
std::vector<const CLI::Option*> Visible(const CLI::App& command) {
    return command.get_options(
        [](const CLI::Option* option) { return !option->get_group().empty(); });
}

// Filled by Add. A path is "" for the app itself and gains "/" + name at each level, the same text
// the bash function builds in $path.
struct Script {
    std::set<std::string> paths;                        // "/thresholds/get"
    std::map<std::string, std::string> words;           // path: its commands and options
    std::map<std::string, bool> takesFiles;             // path: a FILE value of its own
    std::map<std::string, std::string> valueCompleter;  // option name: how its value completes
};

void Add(const CLI::App& command, const std::string& path, Script& script) {
    // The reference stays valid through the recursion below: inserting into a std::map does not
    // move its other elements.
    std::string& words = script.words[path];
    const auto append = [&words](const std::string& word) {
        words += (words.empty() ? "" : " ") + word;
    };
    // The filter accepts every command because, without one, CLI11 returns only the subcommands
    // found while parsing.
    for (const CLI::App* sub : command.get_subcommands([](const CLI::App*) { return true; })) {
        append(sub->get_name());
        script.paths.insert(path + "/" + sub->get_name());
        Add(*sub, path + "/" + sub->get_name(), script);
    }
    for (const CLI::Option* option : Visible(command)) {
        if (!option->nonpositional()) {
            script.takesFiles[path] = script.takesFiles[path] || option->get_type_name() == "FILE";
            continue;
        }
        std::vector<std::string> names;
        for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string& name : option->get_snames()) names.push_back("-" + name);
        for (const std::string& name : names) {
            append(name);
            // Flags take no value, so the word after one completes as usual. The table is keyed by
            // name alone: a name shared by several commands keeps the completer of the one visited
            // last.
            if (option->get_items_expected_max() > 0) {
                script.valueCompleter[name] = ValueWords(option->get_type_name());
            }
        }
    }
}

std::string Joined(const std::set<std::string>& items, const char* separator) {
    std::string joined;
    for (const std::string& item : items) joined += (joined.empty() ? "" : separator) + item;
    return joined;
}

}  // namespace

std::string BashCompletion(const CLI::App& app) {
    Script script;
    Add(app, "", script);
    const std::string name = app.get_name();
    // A typed word moves the path only when it extends it to a known command: `thresholds get`
    // takes it from "" to /thresholds, then to /thresholds/get. Words that match no command leave
    // it as it is.
    std::string out = "# bash completion for " + name + "; made by '" + name +
                      " --completion bash'.\n"
                      "_tarvex_cli() {\n"
                      "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
                      "    local path= words= files= i\n"
                      "    for ((i = 1; i < COMP_CWORD; i++)); do\n"
                      "        case \"$path/${COMP_WORDS[i]}\" in\n"
                      "        " +
                      Joined(script.paths, "|") +
                      ") path=$path/${COMP_WORDS[i]} ;;\n"
                      "        esac\n"
                      "    done\n"
                      "    COMPREPLY=()\n"
                      "    case \"$prev\" in\n";
    for (const auto& [option, completer] : script.valueCompleter) {
        out += "    " + option + ") " +
               (completer.empty() ? "" : "COMPREPLY=($(" + completer + ")); ") + "return ;;\n";
    }
    out += "    esac\n    case \"$path\" in\n";
    for (const auto& [path, words] : script.words) {
        out += "    \"" + path + "\") words=\"" + words + "\"" +
               (script.takesFiles[path] ? "; files=1" : "") + " ;;\n";
    }
    out +=
        "    esac\n"
        "    COMPREPLY=($(compgen -W \"$words\" -- \"$cur\"))\n"
        "    if [[ -n $files && $cur != -* ]]; then COMPREPLY+=($(compgen -f -- \"$cur\")); fi\n"
        "}\n"
        "complete -F _tarvex_cli " +
        name + "\n";
    return out;
}

}  // namespace tarvex::cli
