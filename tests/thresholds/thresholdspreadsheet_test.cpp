// The page's own threshold files, opened and saved again by LibreOffice Calc (with a comma and
// with a semicolon between fields), read back to the tables they were saved from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "thresholds/thresholdcsv.h"
#include "thresholds/thresholdfile.h"

namespace {

using namespace tarvex;
using namespace tarvex::threshold;
namespace fs = std::filesystem;

constexpr const char* kCompany = "Acme, Inc.";
constexpr const char* kUser = "Kim";
constexpr const char* kNote = "Line \"A\"";

struct ModelFile {
    DeviceType type;
    std::string fixture;
};

// Every model, with the page's file of it among the fixtures ("threshold_rq8a.csv").
std::vector<ModelFile> ModelFiles() {
    std::vector<ModelFile> files;
    for (std::size_t i = 0; i < kModelNames.size(); ++i) {
        std::string name = kModelNames[i];
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        files.push_back({static_cast<DeviceType>(i), "threshold_" + name + ".csv"});
    }
    return files;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// soffice on the PATH; empty when LibreOffice is not installed.
fs::path Soffice() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "";
    while (!dirs.empty()) {
        const std::size_t end = std::min(dirs.find(':'), dirs.size());
        const fs::path candidate = fs::path(dirs.substr(0, end)) / "soffice";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        dirs.remove_prefix(std::min(end + 1, dirs.size()));
    }
    return {};
}

// The page's file of a model: the fixture's table, with a name a spreadsheet has to quote
// under either separator where the model has names.
std::string PageFile(const ModelFile& model) {
    const std::string fixture = ReadAll(fs::path(TARVEX_FIXTURES) / model.fixture);
    const ThresholdFileRead read = ParseThresholdCsv(fixture, model.type);
    if (!read.rows) return {};
    ThresholdTable table(model.type);
    LoadThresholdRows(table, *read.rows);
    if (table.Shape().hasName) table.SetNameFromMeter(3, "Hut \"7\"; B");
    return ThresholdCsv(table, kCompany, kUser, kNote);
}

// The table `file` holds, as the page saves it.
std::string ResavedByThePage(const std::string& file, DeviceType type) {
    const ThresholdFileRead read = ParseThresholdCsv(file, type);
    if (!read.rows) return read.error.Message();
    ThresholdTable table(type);
    LoadThresholdRows(table, *read.rows);
    return ThresholdCsv(table, kCompany, kUser, kNote);
}

// The character after the first line's COMPANY field, quoted or not.
char SeparatorAfterCompany(const std::string& file) {
    const std::size_t company = file.find("COMPANY");
    if (company == std::string::npos) return 0;
    const std::size_t after = file.find_first_not_of('"', company + 7);
    return after == std::string::npos ? 0 : file[after];
}

struct Separator {
    const char* name;
    char character;
};
void PrintTo(const Separator& separator, std::ostream* out) { *out << separator.name; }

class SpreadsheetRoundTrip : public testing::TestWithParam<Separator> {
protected:
    void SetUp() override {
        m_soffice = Soffice();
        if (m_soffice.empty()) {
            GTEST_SKIP() << "soffice (LibreOffice Calc) is not on the PATH; sh scripts/deps.sh all "
                            "installs it";
        }
        char pattern[] = "/tmp/tarvex-sheet-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_scratch = pattern;
        fs::create_directory(m_scratch / "page");
    }
    void TearDown() override {
        if (!m_scratch.empty()) fs::remove_all(m_scratch);
    }

    // Opens each file as comma-separated UTF-8 and saves it into `saved` with `separator`, in a
    // profile of its own so that no other LibreOffice (or test) shares it.
    bool Convert(const std::vector<fs::path>& files, char separator) const {
        const std::string options = std::to_string(int{separator}) + ",34,76,1";
        std::string command = "'" + m_soffice.string() + "' -env:UserInstallation=file://" +
                              (m_scratch / "profile").string() +
                              " --headless --infilter='Text - txt - csv (StarCalc):44,34,76,1'" +
                              " --convert-to 'csv:Text - txt - csv (StarCalc):" + options +
                              "' --outdir '" + (m_scratch / "saved").string() + "'";
        for (const fs::path& file : files) command += " '" + file.string() + "'";
        command += " >'" + (m_scratch / "soffice.log").string() + "' 2>&1";
        return std::system(command.c_str()) == 0;
    }

    fs::path m_soffice;
    fs::path m_scratch;
};

TEST_P(SpreadsheetRoundTrip, EachModelsFileReadsBackToTheSameTable) {
    const Separator separator = GetParam();
    std::vector<fs::path> files;
    const std::vector<ModelFile> models = ModelFiles();
    for (const ModelFile& model : models) {
        files.push_back(m_scratch / "page" / model.fixture);
        const std::string page = PageFile(model);
        ASSERT_FALSE(page.empty()) << model.fixture;
        std::ofstream(files.back(), std::ios::binary) << page;
    }
    ASSERT_TRUE(Convert(files, separator.character)) << ReadAll(m_scratch / "soffice.log");

    for (const ModelFile& model : models) {
        const std::string page = ReadAll(m_scratch / "page" / model.fixture);
        const std::string saved = ReadAll(m_scratch / "saved" / model.fixture);
        ASSERT_FALSE(saved.empty()) << model.fixture << ": " << ReadAll(m_scratch / "soffice.log");
        // The spreadsheet wrote a file of its own, with the separator asked for.
        EXPECT_NE(saved, page) << model.fixture;
        EXPECT_EQ(SeparatorAfterCompany(saved), separator.character) << saved;
        EXPECT_EQ(ResavedByThePage(saved, model.type), page) << model.fixture << ":\n" << saved;
    }
}

INSTANTIATE_TEST_SUITE_P(Separators, SpreadsheetRoundTrip,
                         testing::Values(Separator{"comma", ','}, Separator{"semicolon", ';'}),
                         [](const testing::TestParamInfo<Separator>& separator) {
                             return std::string(separator.param.name);
                         });

}  // namespace
