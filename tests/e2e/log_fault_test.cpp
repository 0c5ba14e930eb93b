// The log's file system fails under the running station and recovers: a full
// disk, then a read-only one (a small tmpfs; as root the test mounts one), or a
// folder without write permission where the test may not mount. Every line
// the units sent must end up in their files, whole and in order, and the
// status bar must say that the log cannot be written for as long as it lasts.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "event_wait.h"
#include "monitor/unit_log.h"
#include "platform/qt_system_clock.h"
#include "station_fixture.h"

namespace corvanta::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kUnits = 4;
constexpr int kLinesPerUnit = 8;

std::string lineOf(int unit, int n) {
    return "unit " + std::to_string(unit) + " event " + std::to_string(n);
}

// A tmpfs over the log folder for the test's life.
class SmallFileSystem {
public:
    explicit SmallFileSystem(fs::path where) : where_(std::move(where)) {
        fs::create_directories(where_);
        mounted_ = ::mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=256k,mode=0755") == 0;
        if (!mounted_) error_ = std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return mounted_; }
    const std::string& error() const { return error_; }
    // Takes every free block with one file.
    void fill() {
        std::ofstream filler(where_ / "filler", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    }
    bool remount(bool readOnly) {
        const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
        return ::mount("tmpfs", where_.c_str(), "tmpfs", flags, "size=256k") == 0;
    }
    void freeSpace() { fs::remove(where_ / "filler"); }

private:
    fs::path where_;
    bool mounted_ = false;
    std::string error_;
};

class LogFaults : public StationOverPty {
protected:
    void startUnits() {
        std::vector<std::string> scenario = {"00-31 nak"};
        for (int n = 1; n <= kLinesPerUnit; ++n) {
            for (int unit = 0; unit < kUnits; ++unit) {
                scenario.push_back("0" + std::to_string(unit) + " line \"" + lineOf(unit, n) + "\"");
            }
        }
        startSimulator(scenario);
        startStation(false);
    }
    std::size_t waiting() { return station().state.unwrittenLog.lines; }
    bool told(const std::string& reason) {
        for (const auto& text : shell.logProblems) {
            if (text.find(reason) != std::string::npos &&
                text.find(logFolderPath.toStdString()) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    // Every line of every unit is in its file, whole and in order, and the
    // status bar no longer speaks of the log.
    void expectEverythingLogged() {
        ASSERT_TRUE(waitFor([&] { return waiting() == 0 && logOf(kUnits - 1).size() > 0 &&
                                         countLines() == kUnits * kLinesPerUnit; }, 40s))
            << waiting() << " lines waiting, " << countLines() << " logged";
        for (int unit = 0; unit < kUnits; ++unit) {
            std::string expected;
            for (int n = 1; n <= kLinesPerUnit; ++n) expected += lineOf(unit, n) + "\r\n";
            EXPECT_EQ(logOf(unit), expected) << "unit " << unit;
        }
        ASSERT_FALSE(shell.logProblems.empty());
        EXPECT_EQ(shell.logProblems.back(), "");
    }
    int countLines() {
        int lines = 0;
        for (int unit = 0; unit < kUnits; ++unit) {
            const auto text = logOf(unit);
            for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
        }
        return lines;
    }
};

TEST_F(LogFaults, FullThenReadOnlyDiskLosesNoLineAndTheOperatorIsToldMeanwhile) {
    SmallFileSystem disk(logFolderPath.toStdString());
    if (!disk.mounted()) {
        if (::geteuid() == 0) GTEST_SKIP() << "cannot mount a tmpfs: " << disk.error();
        GTEST_SKIP() << "not root: the folder permission test covers this";
    }
    disk.fill();
    startUnits();

    ASSERT_TRUE(waitFor([&] { return waiting() >= kUnits * 2; }, 20s)) << waiting();
    EXPECT_TRUE(told("No space left on device"));
    EXPECT_EQ(countLines(), 0);

    ASSERT_TRUE(disk.remount(/*readOnly=*/true)) << std::strerror(errno);
    const auto before = waiting();
    ASSERT_TRUE(waitFor([&] { return waiting() >= before + kUnits; }, 20s)) << waiting();
    ASSERT_TRUE(waitFor([&] { return told("Read-only file system"); }, 5s));

    ASSERT_TRUE(disk.remount(/*readOnly=*/false)) << std::strerror(errno);
    disk.freeSpace();
    expectEverythingLogged();
}

TEST_F(LogFaults, FolderWithoutWritePermissionLosesNoLine) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes through missing permissions";
    startUnits();
    const fs::path day = fs::path(logFolderPath.toStdString()) / dateText(QtSystemClock().now());
    fs::permissions(day, fs::perms::owner_write, fs::perm_options::remove);
    ASSERT_TRUE(waitFor([&] { return waiting() >= kUnits * 2; }, 20s)) << waiting();
    EXPECT_TRUE(told("Permission denied"));
    fs::permissions(day, fs::perms::owner_write, fs::perm_options::add);
    expectEverythingLogged();
}

}  // namespace
}  // namespace corvanta::e2e
