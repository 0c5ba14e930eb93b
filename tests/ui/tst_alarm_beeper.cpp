// The alarm tone: present, playable, and never holding up the thread that
// asks for it, whether the machine has an audio output, none, or one whose
// audio system has stopped answering.
#include <QAudioDevice>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QMutex>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/alarm_beeper.h"

using namespace corvanta;

namespace {

Q_LOGGING_CATEGORY(lcSoundEffect, "qt.multimedia.soundeffect")
Q_LOGGING_CATEGORY(lcPort, "corvanta.port")

// A tone that sounds only when the test lets it: the audio system hanging in
// the middle of a play, as a stopped sound server makes it do. The semaphore
// is shared with the tone thread, which may outlive the beeper.
struct HeldTone {
    std::shared_ptr<QSemaphore> permits = std::make_shared<QSemaphore>();
    std::shared_ptr<std::atomic<int>> entered = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<int>> played = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<QThread*>> thread = std::make_shared<std::atomic<QThread*>>(nullptr);

    std::function<void()> player() const {
        return [permits = permits, entered = entered, played = played, thread = thread] {
            thread->store(QThread::currentThread());
            ++*entered;
            // Long enough to show the hang, short enough that a beeper
            // that waits for it fails rather than stops the test run.
            permits->tryAcquire(1, 5000);
            ++*played;
        };
    }
};

// The plays finished once everything already queued for the tone thread has
// run: a marker posted there now runs after all of it. -1: it never ran.
int playsOnceTheQueueIsDrained(const HeldTone& tone) {
    QObject* marker = new QObject;
    marker->moveToThread(tone.thread->load());
    auto playedAtMarker = std::make_shared<std::atomic<int>>(-1);
    QMetaObject::invokeMethod(marker, [played = tone.played, playedAtMarker, marker] {
        playedAtMarker->store(played->load());
        delete marker;
    }, Qt::QueuedConnection);
    if (!QTest::qWaitFor([&] { return playedAtMarker->load() >= 0; })) return -1;
    return playedAtMarker->load();
}

// Everything that reaches the message handler the beeper found in place.
QMutex seenLock;
QStringList seen;
QtMessageHandler testLog = nullptr;
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        QMutexLocker lock(&seenLock);
        seen << text;
    }
    testLog(type, context, text);
}

}  // namespace

class AlarmBeeperTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { testLog = qInstallMessageHandler(recordMessage); }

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

    // The audio system's chatter about itself (a machine without a sound
    // server) stays off stderr; the station's own messages do not.
    void audioSystemWarningsStayOffStderr() {
        AlarmBeeper beeper;
        {
            QMutexLocker lock(&seenLock);
            seen.clear();
        }
        qWarning("PulseAudioService: pa_context_connect() failed");
        qCWarning(lcSoundEffect, "sound effect chatter");
        qWarning("Port /dev/ttyS0 could not be opened");
        qCWarning(lcPort, "a station message in a category");
        QMutexLocker lock(&seenLock);
        QCOMPARE(seen, QStringList({"Port /dev/ttyS0 could not be opened",
                                    "a station message in a category"}));
    }

    void theToneSoundsOnItsOwnThreadAndBeepReturnsAtOnce() {
        HeldTone tone;
        AlarmBeeper beeper(tone.player());
        QVERIFY(beeper.playsTone());
        QElapsedTimer asking;
        asking.start();
        beeper.beep();
        QTRY_COMPARE(tone.entered->load(), 1);
        // A second request while the first is still playing is the same
        // alarm: it does not queue a second tone.
        beeper.beep();
        beeper.beep();
        QVERIFY2(asking.elapsed() < 500, "beep() waited for the tone");
        QVERIFY(tone.thread->load() != QThread::currentThread());
        QCOMPARE(beeper.beepCount(), 3);
        tone.permits->release(10);
        QTRY_COMPARE(tone.played->load(), 1);
        QVERIFY(beeper.playsTone());
        QCOMPARE(playsOnceTheQueueIsDrained(tone), 1);
    }

    // An audio system that does not answer within a second: the platform beep
    // sounds instead, one report says so, and the tone is back once the audio
    // system answers; a later outage is reported again.
    void aHungAudioSystemGetsThePlatformBeepAndOneReport() {
        HeldTone tone;
        AlarmBeeper beeper(tone.player());
        std::vector<std::string> reports;
        std::vector<QThread*> reportedOn;
        beeper.setAudioStalledReport([&](const std::string& text) {
            reports.push_back(text);
            reportedOn.push_back(QThread::currentThread());
        });

        for (int outage = 1; outage <= 2; ++outage) {
            QElapsedTimer hung;
            hung.start();
            beeper.beep();
            QVERIFY2(hung.elapsed() < 500, "beep() waited for the tone");
            QTRY_COMPARE(tone.entered->load(), outage);
            // Still within the second: the tone may yet come.
            beeper.beep();
            QVERIFY(beeper.playsTone());
            QVERIFY(reports.size() == std::size_t(outage - 1));

            QTRY_VERIFY_WITH_TIMEOUT((beeper.beep(), !beeper.playsTone()), 3000);
            QVERIFY2(hung.elapsed() >= 1000, "fell back before a second had passed");
            QElapsedTimer asking;
            asking.start();
            for (int i = 0; i < 5; ++i) beeper.beep();
            QVERIFY2(asking.elapsed() < 500, "beep() waited for the hung audio system");
            QCOMPARE(reports.size(), std::size_t(outage));
            QCOMPARE(reports.back(), std::string(AlarmBeeper::kAudioStalledText));
            QCOMPARE(reportedOn.back(), QThread::currentThread());
            QCOMPARE(tone.entered->load(), outage);

            tone.permits->release();
            QTRY_VERIFY(beeper.playsTone());
            QCOMPARE(tone.played->load(), outage);
        }
        // The tone again, with nothing from the outages left queued.
        beeper.beep();
        QTRY_COMPARE(tone.entered->load(), 3);
        tone.permits->release(10);
        QTRY_COMPARE(tone.played->load(), 3);
        QCOMPARE(playsOnceTheQueueIsDrained(tone), 3);
        QCOMPARE(reports.size(), std::size_t(2));
    }

    void destroyedWhileItsToneThreadHangs() {
        HeldTone tone;
        QElapsedTimer closing;
        {
            AlarmBeeper beeper(tone.player());
            beeper.beep();
            QTRY_COMPARE(tone.entered->load(), 1);
            closing.start();
        }
        QVERIFY2(closing.elapsed() < 2000, "the beeper waited for its hung tone thread");
        // The thread left behind finishes on its own once the audio system
        // answers, without the beeper it came from.
        tone.permits->release();
        QTRY_COMPARE(tone.played->load(), 1);
    }
};

QTEST_MAIN(AlarmBeeperTest)
#include "tst_alarm_beeper.moc"
