// What the settings name beyond their own text: the site's password file,
// which must be the station's secret, checked on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>

#include "config/settings_table.h"
#include "platform/site_link.h"

namespace corvanta {
namespace {

// As an ordinary user any group or other permission bit refuses the file; as root the file is
// root's and 0640 is taken, while 0660 is refused because its group could write.
TEST(PasswordFile, OnlyTheStationsUserOrRootWithItsGroupMayHoldIt) {
    const bool root = ::geteuid() == 0;
    const struct {
        mode_t mode;
        gid_t group;  // (gid_t)-1: the station's own
        bool taken;
        const char* why;
    } cases[] = {
        {0600, static_cast<gid_t>(-1), true, nullptr},
        {0400, static_cast<gid_t>(-1), true, nullptr},
        {0644, static_cast<gid_t>(-1), false, "group or others can read it"},
        {0604, static_cast<gid_t>(-1), false, "group or others can read it"},
        // As root the file is root's: with the station's group, 0640 is the way to keep it.
        {0640, static_cast<gid_t>(-1), root, root ? nullptr : "group or others can read it"},
        {0660, static_cast<gid_t>(-1), false, root ? "its group may change it" : "group or others can read it"},
    };
    QTemporaryDir dir;
    for (const auto& c : cases) {
        const QString path = dir.filePath(QStringLiteral("password"));
        // Recreated for each case so only that case's mode applies.
        QFile::remove(path);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Only the first line is expected to be taken as the password.
        file.write("s3cret\nignored\n");
        file.close();
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), c.mode), 0);
        const std::string text = "[Site]\nBroker=mqtt://127.0.0.1:1883\nPasswordFile=" + path.toStdString() + "\n";
        const SettingsReading reading = readSettingsText(text, "station.conf");
        ASSERT_TRUE(reading.problems.empty());
        std::string error;
        const auto settings = readSiteSettings(reading, QStringLiteral("station.conf"), error);
        EXPECT_EQ(settings.has_value(), c.taken) << std::oct << c.mode << ": " << error;
        if (settings) {
            EXPECT_EQ(settings->password, "s3cret");
        }
        if (c.why != nullptr) {
            EXPECT_NE(error.find(c.why), std::string::npos) << std::oct << c.mode << ": " << error;
        }
        // No error may repeat the password.
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
    }
    if (root) {
        // Root's file with another group than the station's.
        const QString path = dir.filePath(QStringLiteral("password"));
        // A group other than the process's effective one: gid 1, or 2 when that is 1.
        const gid_t other = ::getegid() == 1 ? 2 : 1;
        ASSERT_EQ(::chown(path.toLocal8Bit().constData(), 0, other), 0);
        ASSERT_EQ(::chmod(path.toLocal8Bit().constData(), 0640), 0);
        std::string error;
        const auto reading = readSettingsText("[Site]\nBroker=mqtt://h\nPasswordFile=" + path.toStdString() + "\n", "f");
        EXPECT_FALSE(readSiteSettings(reading, QStringLiteral("f"), error));
        EXPECT_NE(error.find("its group is not the station's"), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace corvanta
