// The windowed station's start on a settings file it cannot use: operators
// are never locked out, and are told what the station goes on without.
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "app/check_settings.h"
#include "platform/settings.h"
#include "station_fixture.h"

using namespace corvanta;
using namespace corvanta::testing;

// Each data row sets up a settings file, or none, and checks what the windowed start asks, says
// and journals, and whether it goes on.
class SettingsStartTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(dir_.isValid()); }
    // Clears the path set by the row so that no row's file stays in use afterwards.
    void cleanup() { useSettingsFile(QString()); }

    void aFileItCannotUseIsAQuestionOrAMessage_data() {
        QTest::addColumn<QByteArray>("contents");  // "-": no file
        QTest::addColumn<bool>("answerYes");
        QTest::addColumn<bool>("goesOn");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QStringList>("named");  // in the box and in what the journal gets
        // With no file there is one question, answered yes, and both the box and the journal say
        // "no such file".
        QTest::newRow("missing, go on") << QByteArray("-") << true << true << 1 << QStringList{"no such file"};
        // Answering no stops the start, and nothing is journaled.
        QTest::newRow("missing, stop") << QByteArray("-") << false << false << 1 << QStringList{};
        QTest::newRow("bad values") << QByteArray("[station]\nPort=1\n[Supervision]\nSilentAfterSeconds=-5\n") << true
                                    << true << 0
                                    << QStringList{":1: [station] is not a section; did you mean [Station]?",
                                                   ":4: [Supervision] SilentAfterSeconds=-5"};
        QTest::newRow("good") << QByteArray("[Station]\nPort=2\n") << true << true << 0 << QStringList{};
    }
    void aFileItCannotUseIsAQuestionOrAMessage() {
        QFETCH(QByteArray, contents);
        QFETCH(bool, answerYes);
        QFETCH(bool, goesOn);
        QFETCH(int, questions);
        QFETCH(QStringList, named);
        const QString path = dir_.filePath(QStringLiteral("station.conf"));
        // The folder is shared by all rows, so a file left by an earlier row is removed first.
        QFile::remove(path);
        if (contents != "-") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        useSettingsFile(path);
        ScriptedDialogs dialogs;
        dialogs.answerYes = answerYes;
        std::vector<std::string> refused;
        // settleWindowedSettings returns whether the station goes on, and it fills refused with
        // the notes meant for the journal.
        QCOMPARE(settleWindowedSettings(dialogs, refused), goesOn);
        QCOMPARE(dialogs.questions.size(), questions);
        if (questions > 0) QVERIFY(dialogs.questions[0].contains(QStringLiteral("Go on with the defaults?")));
        // A message appears only when a file exists and something in it was refused.
        QCOMPARE(dialogs.messages.size(), contents != "-" && !named.isEmpty() ? 1 : 0);
        const QString said = dialogs.questions.join('\n') + dialogs.messages.join('\n');
        QString journal;
        for (const std::string& note : refused) journal += QString::fromStdString(note) + '\n';
        for (const QString& part : named) {
            QVERIFY2(said.contains(part), qPrintable(said));
            QVERIFY2(journal.contains(part), qPrintable(journal));
        }
        // With nothing named, nothing may be journaled either.
        if (named.isEmpty()) QVERIFY(refused.empty());
    }

private:
    // The folder is created once for the test object and checked valid before every row.
    QTemporaryDir dir_;
};

QTEST_MAIN(SettingsStartTest)
#include "tst_settings_start.moc"
