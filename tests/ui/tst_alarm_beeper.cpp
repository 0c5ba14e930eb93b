// The alarm tone: present, playable, and never holding up the UI thread,
// whether or not the machine has an audio output.
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QMediaDevices>
#include <QTest>

#include "platform/alarm_beeper.h"

using namespace corvanta;

class AlarmBeeperTest : public QObject {
    Q_OBJECT
private slots:
    void toneIsAShortWaveFileInTheResources() {
        QFile tone(QStringLiteral(":/corvanta/sounds/alarm.wav"));
        QVERIFY(tone.open(QIODevice::ReadOnly));
        const QByteArray bytes = tone.readAll();
        QVERIFY(bytes.startsWith("RIFF"));
        QCOMPARE(bytes.mid(8, 4), QByteArray("WAVE"));
        QVERIFY(bytes.size() < 64 * 1024);
    }

    void beepsWithOrWithoutAudio() {
        AlarmBeeper beeper;
        QCOMPARE(beeper.playsTone(), !QMediaDevices::audioOutputs().isEmpty());
        for (int i = 0; i < 3; ++i) beeper.beep();
        QCOMPARE(beeper.beepCount(), 3);
        QTest::qWait(50);   // let a loading tone settle; nothing may hang
    }

    void unreadableToneFallsBackToThePlatformBeep() {
        AlarmBeeper beeper(QUrl(QStringLiteral("qrc:/no/such/tone.wav")));
        beeper.beep();
        if (beeper.playsTone()) QTRY_VERIFY(!beeper.playsTone());
        beeper.beep();
        QCOMPARE(beeper.beepCount(), 2);
    }
};

QTEST_MAIN(AlarmBeeperTest)
#include "tst_alarm_beeper.moc"
