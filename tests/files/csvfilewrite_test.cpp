// Saving a file in place of an old one, on the platform's own file calls: the part every platform
// shares (what stands at the path beyond a plain file is tested where the platform has it).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "files/filereplace.h"

namespace {

namespace fs = std::filesystem;
using tarvex::files::Save;
using tarvex::files::SaveStatus;

std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class CsvFileWrite : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_folder = fs::temp_directory_path() / (std::string("tarvex-save-") + test->name());
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    // Only the saved file is there: no temporary file was left beside it.
    std::size_t FilesInFolder() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()));
    }

    fs::path m_folder;
};

TEST_F(CsvFileWrite, NewAndExistingFilesGetExactlyTheBytes) {
    const fs::path path = m_folder / "Threshold data202435.csv";
    const std::string first = "COMPANY,A\r\nUSER,B\r\n";
    const std::string second = "NOTE,shorter\r\n";
    EXPECT_EQ(Save(path.string(), first).status, SaveStatus::Saved);
    EXPECT_EQ(Contents(path), first);
    EXPECT_EQ(Save(path.string(), second).status, SaveStatus::Saved) << "old file kept";
    EXPECT_EQ(Contents(path), second);
    EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(CsvFileWrite, NoFolderIsAFailureThatWritesNothing) {
    const fs::path path = m_folder / "missing" / "data.csv";
    EXPECT_EQ(Save(path.string(), "x\r\n").status, SaveStatus::Failed);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(FilesInFolder(), 0u);
}

}  // namespace
