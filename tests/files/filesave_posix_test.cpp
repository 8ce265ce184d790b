// Saving a file where the operator pointed, on POSIX file calls: whatever stands at
// the path keeps what it is.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "files/csvfile.h"
#include "support/openfifo.h"

namespace {

namespace fs = std::filesystem;
using tarvex::files::Save;
using tarvex::files::SaveResult;
using tarvex::files::SaveStatus;

// At 47 bytes this is longer than the 11 bytes of kNew, so a save that wrote over the file without
// cutting it would leave 36 old bytes at the end and fail the check.
constexpr const char* kOld = "COMPANY,old\r\nUSER,old\r\nNOTE,a longer old text\r\n";
constexpr const char* kNew = "COMPANY,A\r\n";

// Follows links, and gives an empty string for a file that cannot be opened, so a missing file
// fails both content checks below.
std::string Contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// caller changes its mode.
void Write(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
}

// Looks at the path itself, not at what a link leads to. If lstat fails, the zeroed struct comes
// back, and its mode matches no file type.
struct stat Lstat(const fs::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info;
}

// The mask can only be read by setting it, so it is zero for a moment and then put back. It
// belongs to the whole process: a file made by another thread in between would get its mode
// unmasked.
mode_t Umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The effective user is the one that counts for file access, and root passes the permission bits
// that some cases rely on.
bool IsRoot() { return geteuid() == 0; }

// A scratch folder; what a case put there is checked afterwards, and it leaves no temporary
// file behind.
class Scratch {
  public:
    Scratch() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/tarvex-save-XXXXXX";
        m_dir = mkdtemp(pattern);
    }
    ~Scratch() {
        // Two cases take write permission away from the folder; until it is back, the entries
        // inside cannot be removed.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }
    fs::path operator/(const std::string& name) const { return m_dir / name; }
    // Links, FIFOs and hidden files count too, but subfolders are not entered: a file and the link
    // to it give 2.
    std::size_t Entries() const {
        return static_cast<std::size_t>(
            std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()));
    }
    const fs::path& Dir() const { return m_dir; }

  private:
    fs::path m_dir;
};

// What stands at the path before the save, what the save answers, and what is there after.
struct Case {
    const char* what;
    // Makes the target in the scratch folder; its path, or empty to skip the case (the reason
    // in `skipped`).
    std::function<fs::path(const Scratch&, std::string& skipped)> make;
    SaveStatus status;
    const char* reason;  // Failed: the system's words
    std::function<void(const Scratch&, const fs::path&)> check;
    std::size_t entries;  // in the scratch folder afterwards
};

// The text goes in before the mode is set, because an ordinary user could not open a file that is
// already 0444 for writing. The mode is set outright, so the umask does not change it.
fs::path OldFile(const Scratch& scratch, fs::perms mode) {
    const fs::path path = scratch / "data.csv";
    Write(path, kOld);
    fs::permissions(path, mode);
    return path;
}

void ExpectNewContents(const fs::path& path) { EXPECT_EQ(Contents(path), kNew); }
void ExpectOldContents(const fs::path& path) { EXPECT_EQ(Contents(path), kOld); }
// The mask drops the file type bits: 0100600 of a plain file becomes 0600.
void ExpectMode(const fs::path& path, mode_t mode) { EXPECT_EQ(Lstat(path).st_mode & 07777, mode); }

// The functions run only inside the test loop, each row in a fresh folder, so no row depends on
// another.
const Case kCases[] = {
    {"new file: the umask applies", [](const Scratch& s, std::string&) { return s / "data.csv"; },
     SaveStatus::Saved, "",
     [](const Scratch&, const fs::path& p) {
         ExpectNewContents(p);
         // With a umask of 022 this is 0644; the 0600 that mkstemp gives a temporary file would
         // fail here.
         ExpectMode(p, 0666 & ~Umask());
     },
     1},
    {"0600 file keeps its mode",
     [](const Scratch& s, std::string&) {
         return OldFile(s, fs::perms::owner_read | fs::perms::owner_write);
     },
     SaveStatus::Saved, "",
     [](const Scratch&, const fs::path& p) {
         ExpectNewContents(p);
         ExpectMode(p, 0600);
     },
     1},
    {"0444 file is refused",
     [](const Scratch& s, std::string&) {
         // This case runs as root too, whom the kernel lets write to such a file, so the expected
         // refusal cannot rest on a failed open alone.
         return OldFile(s, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
     },
     SaveStatus::ReadOnly, "",
     [](const Scratch&, const fs::path& p) {
         ExpectOldContents(p);
         ExpectMode(p, 0444);
     },
     1},
    {"symbolic link: the file it leads to is written",
     [](const Scratch& s, std::string&) {
         OldFile(s, fs::perms::owner_read | fs::perms::owner_write);
         // The relative target counts from the folder of the link, not from the working directory
         // of the test.
         fs::create_symlink("data.csv", s / "link.csv");
         return s / "link.csv";
     },
     SaveStatus::Saved, "",
     [](const Scratch& s, const fs::path& p) {
         // is_symlink does not follow the link, so a save that renamed a new file over it would
         // fail here.
         EXPECT_TRUE(fs::is_symlink(p));
         ExpectNewContents(s / "data.csv");
         ExpectMode(s / "data.csv", 0600);
     },
     2},
    {"link that leads nowhere yet: the file it names is made",
     [](const Scratch& s, std::string&) {
         fs::create_symlink("data.csv", s / "link.csv");
         return s / "link.csv";
     },
     SaveStatus::Saved, "",
     [](const Scratch& s, const fs::path& p) {
         EXPECT_TRUE(fs::is_symlink(p));
         ExpectNewContents(s / "data.csv");
     },
     2},
    {"hard-linked file is written in place: both names see it",
     [](const Scratch& s, std::string&) {
         const fs::path path = OldFile(s, fs::perms::owner_read | fs::perms::owner_write);
         fs::create_hard_link(path, s / "other.csv");
         return path;
     },
     SaveStatus::Saved, "",
     [](const Scratch& s, const fs::path& p) {
         ExpectNewContents(p);
         // A new file renamed over the first name would leave the old text under this one and
         // bring the link count down to 1.
         ExpectNewContents(s / "other.csv");
         EXPECT_EQ(Lstat(p).st_nlink, 2u);
     },
     2},
    {"root replacing another user's file keeps the owner",
     [](const Scratch& s, std::string& skipped) {
         if (!IsRoot()) skipped = "needs root to give a file away";
         const fs::path path = OldFile(s, fs::perms::owner_read | fs::perms::owner_write);
         if (chown(path.c_str(), 4321, 4322) != 0) skipped = "chown refused";
         return path;
     },
     SaveStatus::Saved, "",
     [](const Scratch&, const fs::path& p) {
         ExpectNewContents(p);
         // A file that root makes anew belongs to root, so these ids show that the save kept the
         // old owner and group.
         EXPECT_EQ(Lstat(p).st_uid, 4321u);
         EXPECT_EQ(Lstat(p).st_gid, 4322u);
     },
     1},
    {"character device 1,3 stays a device",
     [](const Scratch& s, std::string& skipped) {
         const fs::path path = s / "null";
         if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
             skipped = "mknod of a character device needs root";
         }
         return path;
     },
     SaveStatus::Saved, "",
     [](const Scratch&, const fs::path& p) { EXPECT_TRUE(S_ISCHR(Lstat(p).st_mode)); }, 1},
    {"folder is refused",
     [](const Scratch& s, std::string&) {
         fs::create_directory(s / "folder.csv");
         return s / "folder.csv";
     },
     SaveStatus::Folder, "",
     [](const Scratch&, const fs::path& p) { EXPECT_TRUE(fs::is_empty(p)); }, 1},
    {"no such folder", [](const Scratch& s, std::string&) { return s / "missing" / "data.csv"; },
     SaveStatus::Failed, "No such file or directory", [](const Scratch&, const fs::path&) {}, 0},
    {"full disk (/dev/full) says so",
     [](const Scratch&, std::string&) { return fs::path("/dev/full"); }, SaveStatus::Failed,
     "No space left on device",
     [](const Scratch&, const fs::path& p) { EXPECT_TRUE(S_ISCHR(Lstat(p).st_mode)); }, 0},
    {"FIFO nobody reads is refused at once",
     [](const Scratch& s, std::string&) {
         // A plain open for writing would wait here for a reader; a non-blocking one fails at once
         // with the error text expected below.
         mkfifo((s / "fifo").c_str(), 0600);
         return s / "fifo";
     },
     SaveStatus::Failed, "No such device or address",
     [](const Scratch&, const fs::path& p) { EXPECT_TRUE(S_ISFIFO(Lstat(p).st_mode)); }, 1},
    {"new file in a read-only folder",
     [](const Scratch& s, std::string& skipped) {
         if (IsRoot()) skipped = "root writes into a read-only folder";
         // Without write permission no entry can be added or renamed in the folder. Read stays so
         // that Entries can list it, and execute so that paths in it can be reached.
         fs::permissions(s.Dir(), fs::perms::owner_read | fs::perms::owner_exec);
         return s / "data.csv";
     },
     SaveStatus::Failed, "Permission denied", [](const Scratch&, const fs::path&) {}, 0},
    {"writable file in a read-only folder is written in place",
     [](const Scratch& s, std::string& skipped) {
         if (IsRoot()) skipped = "root writes into a read-only folder";
         const fs::path path = OldFile(s, fs::perms::owner_read | fs::perms::owner_write);
         // Taken away only after the file is made. From here on no temporary file can be placed
         // beside it, which leaves writing in place as the only way.
         fs::permissions(s.Dir(), fs::perms::owner_read | fs::perms::owner_exec);
         return path;
     },
     SaveStatus::Saved, "", [](const Scratch&, const fs::path& p) { ExpectNewContents(p); }, 1},
};

TEST(FileSave, WhatStandsAtThePathKeepsWhatItIs) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case and removed at the end of the pass, also when the case is
        // skipped.
        const Scratch scratch;
        std::string skipped;
        const fs::path path = c.make(scratch, skipped);
        // The reason alone decides, whatever path came back. GTEST_SKIP would leave the whole
        // test, and the cases after this one would not run.
        if (!skipped.empty()) {
            std::cout << "[ SKIPPED  ] " << c.what << ": " << skipped << "\n";
            continue;
        }
        const SaveResult result = Save(path.string(), kNew);
        EXPECT_EQ(result.status, c.status) << result.reason;
        EXPECT_EQ(result.reason, c.reason);
        c.check(scratch, path);
        EXPECT_EQ(scratch.Entries(), c.entries) << "a temporary file was left behind";
    }
}

// A FIFO with a reader gets the bytes and stays a FIFO.
TEST(FileSave, AFifoWithAReaderGetsTheBytes) {
    const Scratch scratch;
    // Has to exist before the save and last through it: with no reader the save is refused, as the
    // FIFO case in the table expects. It is destroyed before the folder is removed.
    const tarvex::test::OpenFifo fifo((scratch / "fifo").string());
    EXPECT_EQ(Save((scratch / "fifo").string(), kNew).status, SaveStatus::Saved);
    EXPECT_EQ(fifo.Received(), kNew);
    EXPECT_TRUE(S_ISFIFO(Lstat(scratch / "fifo").st_mode));
}

// What the operator is told for each way a save fails.
TEST(FileSave, EachFailureHasItsOwnMessage) {
    using tarvex::csv::SaveFailureMessage;
    // Only Failed carries a reason, which lands between the colon and the last sentence. Saved
    // gives an empty text.
    const std::pair<SaveResult, const char*> cases[] = {
        {{SaveStatus::Saved, ""}, ""},
        {{SaveStatus::Locked, ""}, tarvex::csv::kLockedMessage},
        {{SaveStatus::ReadOnly, ""}, "The file /x/a.csv is read-only. Nothing was saved."},
        {{SaveStatus::Folder, ""}, "/x/a.csv is a folder. Nothing was saved."},
        {{SaveStatus::Failed, "No space left on device"},
         "The file /x/a.csv could not be written: No space left on device. Nothing was saved."},
    };
    for (const auto& [result, message] : cases) {
        EXPECT_EQ(SaveFailureMessage(result, "/x/a.csv"), message);
    }
}

}  // namespace
