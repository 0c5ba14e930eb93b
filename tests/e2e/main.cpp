// The end-to-end tests run the real port layer inside a Qt event loop. The
// settings store is pointed at a temporary folder before anything reads it,
// so the operator's own settings are never touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSerialPort>
#include <QTemporaryDir>
#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace {

// The port tests' other program: holds a port open and locked, as a second
// station or a terminal program would, until it is killed.
int holdPort(const QString& device) {
    QSerialPort port(device);
    if (!port.open(QIODevice::ReadWrite)) {
        std::fprintf(stderr, "cannot hold %s: %s\n", qPrintable(device), qPrintable(port.errorString()));
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--hold-port") {
        QCoreApplication app(argc, argv);
        return holdPort(QString::fromLocal8Bit(argv[2]));
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
