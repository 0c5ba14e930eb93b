#include "platform/alarm_beeper.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QSemaphore>
#include <QThread>

#include <cstdint>
#include <mutex>

#include "platform/alarm_tone.h"

namespace corvanta {

namespace {

// Where the beeps go.
enum class Sound { Unknown, Tone, PlatformBeep };

// Milliseconds on the steady clock, never 0 (0 stands for "nothing outstanding").
std::int64_t steadyMs() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch()).count();
    return ms > 0 ? ms : 1;
}

// QApplication::beep() belongs to the GUI thread: posted there, never waited for.
void postPlatformBeep() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (app == nullptr) return;
    QMetaObject::invokeMethod(app, [] { QApplication::beep(); }, Qt::QueuedConnection);
}

// Without a sound server the audio system tells stderr so on every start
// ("PulseAudioService: pa_context_connect() failed"), and the station then
// beeps the platform beep as it should; the operator's terminal and the
// service's log are no place for that. Criticals still get through, and so
// does everything of the station's own.
std::atomic<QtMessageHandler> handlerBefore = nullptr;

bool isAudioSystemChatter(const QMessageLogContext& context, const QString& text) {
    if (context.category != nullptr && qstrncmp(context.category, "qt.multimedia", 13) == 0) return true;
    return text.startsWith(QLatin1String("PulseAudioService:"));
}

void keepAudioChatterOff(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    const bool mayDrop = type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg;
    if (mayDrop && isAudioSystemChatter(context, text)) return;
    if (const QtMessageHandler before = handlerBefore.load()) before(type, context, text);
}

void installAudioChatterFilter() {
    static std::once_flag once;
    std::call_once(once, [] { handlerBefore = qInstallMessageHandler(keepAudioChatterOff); });
}

}  // namespace

struct AlarmBeeper::Shared {
    std::atomic<Sound> sound{Sound::Unknown};
    // When the request the tone thread has not finished yet was made; 0 when
    // none is outstanding. Setting it is what keeps the queue at one request.
    std::atomic<std::int64_t> outstandingSince{0};
    // Whether this outage has been reported.
    std::atomic<bool> reported{false};
    QSemaphore setUpDone;
};

class AlarmBeeper::TonePlayer : public QObject {
public:
    TonePlayer(std::shared_ptr<Shared> shared, std::function<void()> playTone)
        : shared_(std::move(shared)), playTone_(std::move(playTone)) {}

    void setUpTone(const QUrl& tone) {
        output_ = openToneOutput(tone, this, [shared = shared_] { shared->sound = Sound::PlatformBeep; });
        setUpAs(output_ ? Sound::Tone : Sound::PlatformBeep);
    }

    void setUpAs(Sound sound) {
        shared_->sound = sound;
        answered();
        shared_->setUpDone.release();
    }

    void play() {
        if (playTone_) {
            playTone_();
        } else if (output_ == nullptr || !output_->play()) {
            // The tone turned out unplayable after this beep was asked for.
            postPlatformBeep();
        }
        answered();
    }

private:
    void answered() {
        // The request is cleared before the outage's report is re-armed, so a
        // beep in between finds nothing outstanding rather than a second report.
        shared_->outstandingSince = 0;
        shared_->reported = false;
    }

    std::shared_ptr<Shared> shared_;
    std::function<void()> playTone_;
    std::unique_ptr<ToneOutput> output_;
};

QUrl AlarmBeeper::defaultTone() { return QUrl(QStringLiteral("qrc:/corvanta/sounds/alarm.wav")); }

AlarmBeeper::AlarmBeeper(const QUrl& tone, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    installAudioChatterFilter();
    startToneThread({}, [tone](TonePlayer& player) { player.setUpTone(tone); });
}

AlarmBeeper::AlarmBeeper(std::function<void()> playTone, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
    installAudioChatterFilter();
    startToneThread(std::move(playTone), [](TonePlayer& player) { player.setUpAs(Sound::Tone); });
}

void AlarmBeeper::startToneThread(std::function<void()> playTone, std::function<void(TonePlayer&)> setUp) {
    player_ = new TonePlayer(shared_, std::move(playTone));
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("alarm tone"));
    player_->moveToThread(thread_);
    // The tone is created, played and deleted on the tone thread.
    connect(thread_, &QThread::finished, player_, &QObject::deleteLater);
    // Setting up is the first request: until it is answered, beeps wait for
    // it like for a play.
    shared_->outstandingSince = steadyMs();
    thread_->start();
    QMetaObject::invokeMethod(player_, [player = player_, setUp = std::move(setUp)] { setUp(*player); },
                              Qt::QueuedConnection);
    // Whether there is a tone to play is known at once, unless the audio
    // system hangs already; then beeps are platform beeps until it answers.
    shared_->setUpDone.tryAcquire(1, int(kAnswerWithin.count()));
}

AlarmBeeper::~AlarmBeeper() {
    thread_->quit();
    if (thread_->wait(QDeadlineTimer(kEndWithin))) {
        delete thread_;
        return;
    }
    // The tone thread is stuck inside the audio system, and nothing pulls a
    // thread out of there. Waiting for it would hang the program's exit, so
    // it is left to end by itself: it holds the shared state, never this
    // beeper, and tidies up after itself if it ever gets out.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
}

void AlarmBeeper::setAudioStalledReport(std::function<void(const std::string& text)> report) {
    std::lock_guard lock(reportLock_);
    report_ = std::move(report);
}

bool AlarmBeeper::playsTone() const {
    if (shared_->sound != Sound::Tone) return false;
    const std::int64_t since = shared_->outstandingSince;
    return since == 0 || steadyMs() - since < kAnswerWithin.count();
}

void AlarmBeeper::beep() {
    beepCount_.fetch_add(1, std::memory_order_relaxed);
    Shared& shared = *shared_;
    if (shared.sound == Sound::PlatformBeep) {
        postPlatformBeep();
        return;
    }
    const std::int64_t now = steadyMs();
    std::int64_t since = 0;
    if (shared.outstandingSince.compare_exchange_strong(since, now)) {
        QMetaObject::invokeMethod(player_, &TonePlayer::play, Qt::QueuedConnection);
        return;
    }
    // The request before is still on its way and sounds for this one too.
    if (now - since < kAnswerWithin.count()) return;

    // The audio system has not answered for a second.
    postPlatformBeep();
    if (shared.reported.exchange(true)) return;
    std::function<void(const std::string&)> report;
    {
        std::lock_guard lock(reportLock_);
        report = report_;
    }
    if (report) report(kAudioStalledText);
}

}  // namespace corvanta
