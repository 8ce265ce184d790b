// The folders are the layers: a file includes headers of its own layer or of the layers under
// it, never of one above, and nothing under the widgets includes Qt. The stand-in shares no code
// with the program. A scan of every #include line of the tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
    std::string_view folder;
    int rank;  // a file may include folders of its own rank or lower
    bool qt;   // may include Qt headers
};

// From the ground up. The folders of meter data share ranks where neither needs the other.
constexpr Layer kLayers[] = {
    {"resources", 0, false},  // ids.h; the icons' .qrc is no source file
    {"meter", 0, false},
    {"files", 1, false},
    {"thresholds", 2, false},
    {"factors", 2, false},
    {"records", 3, false},
    {"history", 4, false},
    {"ui", 5, true},
    {"grid", 5, true},
    {"pages", 6, true},
    {"app", 7, true},
    {"cli", 7, false},
};

// The meter stand-in is a second implementation of the meter side: it includes only itself.
constexpr std::string_view kIsland = "sim";

std::optional<Layer> LayerOf(std::string_view folder) {
    const auto* found = std::find_if(std::begin(kLayers), std::end(kLayers),
                                     [&](const Layer& layer) { return layer.folder == folder; });
    if (found == std::end(kLayers)) return std::nullopt;
    return *found;
}

// What one include line of a file in `folder` does wrong, or nothing.
std::optional<std::string> IncludeFault(std::string_view folder, const std::string& line) {
    static const std::regex kQuoted(R"(^\s*#\s*include\s*"(([^"/]+)/[^"]*)\")");
    static const std::regex kQt(R"(^\s*#\s*include\s*<(Q[A-Za-z][^>]*)>)");
    std::smatch match;
    if (std::regex_search(line, match, kQt)) {
        const auto layer = LayerOf(folder);
        if (folder == kIsland || (layer && !layer->qt)) return "includes Qt's <" + match[1].str() + ">";
        return std::nullopt;
    }
    if (!std::regex_search(line, match, kQuoted)) return std::nullopt;
    const std::string target = match[2].str();
    if (target == folder) return std::nullopt;
    if (folder == kIsland) {
        if (LayerOf(target)) return "includes the program's " + match[1].str();
        return std::nullopt;
    }
    const auto from = LayerOf(folder);
    const auto to = LayerOf(target);
    if (from && to && to->rank > from->rank) return "includes " + match[1].str() + " of a higher layer";
    if (from && target == kIsland) return "includes the stand-in's " + match[1].str();
    return std::nullopt;
}

// Every wrong include under `root`, as "path:line: what".
std::vector<std::string> LayerFaults(const fs::path& root) {
    std::vector<std::string> faults;
    std::vector<std::string_view> folders{kIsland};
    for (const Layer& layer : kLayers) folders.push_back(layer.folder);
    for (const std::string_view folder : folders) {
        const fs::path dir = root / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            const auto extension = entry.path().extension();
            if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp")) continue;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                if (const auto fault = IncludeFault(folder, line)) {
                    faults.push_back(fs::relative(entry.path(), root).generic_string() + ":" +
                                     std::to_string(number) + ": " + *fault);
                }
            }
        }
    }
    std::sort(faults.begin(), faults.end());
    return faults;
}

TEST(Layers, NoFileOfTheTreeIncludesAHigherLayerOrQtBelowTheWidgets) {
    const auto faults = LayerFaults(TARVEX_SOURCE_DIR);
    std::string listed;
    for (const auto& fault : faults) listed += fault + "\n";
    EXPECT_TRUE(faults.empty()) << listed;
}

// The scan itself, on a small tree with includes planted in it.
TEST(Layers, APlantedIncludeIsFoundWhereItClimbs) {
    struct Case {
        const char* file;
        const char* include;
        const char* fault;  // nullptr: allowed
    };
    const Case cases[] = {
        {"records/a.h", "#include \"pages/power/powerpage.h\"",
         "includes pages/power/powerpage.h of a higher layer"},
        {"history/b.cpp", "#include \"pages/pagehistory.h\"",
         "includes pages/pagehistory.h of a higher layer"},
        {"thresholds/c.h", "#include \"records/powerrecords.h\"",
         "includes records/powerrecords.h of a higher layer"},
        {"meter/d.cpp", "  #  include \"files/csvfile.h\"", "includes files/csvfile.h of a higher layer"},
        {"records/e.cpp", "#include <QString>", "includes Qt's <QString>"},
        {"cli/f.cpp", "#include <QtCore/QFile>", "includes Qt's <QtCore/QFile>"},
        {"sim/g.cpp", "#include \"meter/wire.h\"", "includes the program's meter/wire.h"},
        {"records/h.cpp", "#include \"sim/metersim.h\"", "includes the stand-in's sim/metersim.h"},
        {"pages/i.cpp", "#include \"records/powerrecords.h\"", nullptr},
        {"grid/j.cpp", "#include \"ui/readabletext.h\"", nullptr},
        {"records/k.cpp", "#include \"thresholds/thresholdmodel.h\"", nullptr},
        {"pages/l.cpp", "#include <QWidget>", nullptr},
        {"records/m.cpp", "#include <queue>", nullptr},
        {"records/n.cpp", "// #include \"pages/tablepage.h\" is not a line of code", nullptr},
    };
    const fs::path root = fs::temp_directory_path() / ("tarvex-layers-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.include);
        fs::remove_all(root);
        fs::create_directories((root / c.file).parent_path());
        std::ofstream(root / c.file) << "// planted\n" << c.include << "\n";
        const auto faults = LayerFaults(root);
        if (c.fault) {
            ASSERT_EQ(faults.size(), 1u);
            EXPECT_EQ(faults[0], std::string(c.file) + ":2: " + c.fault);
        } else {
            EXPECT_TRUE(faults.empty()) << faults.front();
        }
    }
    fs::remove_all(root);
}

}  // namespace
