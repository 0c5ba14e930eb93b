#pragma once
// The alarm beep. The platform's own beep is silent under Wayland and on most
// Linux desktops, so the station plays a short tone of its own through the
// audio output; only where there is no audio output at all does it fall back
// to the platform beep. The cadence is the watchdog's: the core calls beep(),
// from the line's thread.
//
// The tone is created and played on a thread of its own. A sound server that
// stops answering (a stopped PulseAudio) holds a play forever, and neither the
// line nor the windows may wait for it: beep() only hands the request over and
// returns. A request the tone thread has not finished within a second means
// the audio system hangs; beeps then go to the platform beep until it answers
// again, and the owner hears of it once per outage.
#include <QObject>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/station.h"

class QThread;

namespace corvanta {

class AlarmBeeper : public QObject, public Beeper {
    Q_OBJECT
public:
    // How long the tone thread has to finish a request before the audio
    // system counts as hung.
    static constexpr std::chrono::milliseconds kAnswerWithin{1000};
    // How long the destructor waits for the tone thread to end.
    static constexpr std::chrono::milliseconds kEndWithin{200};
    static constexpr const char* kAudioStalledText =
        "The audio system does not answer; the alarm sounds as the platform beep";

    // The tone shipped in the station's resources.
    static QUrl defaultTone();

    explicit AlarmBeeper(const QUrl& tone = defaultTone(), QObject* parent = nullptr);
    // The tone thread runs `playTone` for each beep in place of the sound
    // effect: lets the tests hold it as a hung audio system would.
    explicit AlarmBeeper(std::function<void()> playTone, QObject* parent = nullptr);
    ~AlarmBeeper() override;

    // Hands the beep to the tone thread and returns at once; callable from
    // any thread. Never waits for the tone thread or the audio system.
    void beep() override;

    // Called, on the thread that called beep(), the first time in an outage
    // that a beep goes to the platform beep because the audio system does
    // not answer.
    void setAudioStalledReport(std::function<void(const std::string& text)> report);

    // True while beeps go to the audio output rather than the platform beep.
    bool playsTone() const;
    int beepCount() const { return beepCount_.load(std::memory_order_relaxed); }

private:
    // What the tone thread and the callers of beep() share; it lives as long
    // as either side does, since a hung tone thread may outlive the beeper.
    struct Shared;
    // Lives on the tone thread and does all the talking to the audio system.
    class TonePlayer;

    void startToneThread(std::function<void()> playTone, std::function<void(TonePlayer&)> setUp);

    std::shared_ptr<Shared> shared_;
    QThread* thread_ = nullptr;
    TonePlayer* player_ = nullptr;
    std::atomic<int> beepCount_ = 0;
    std::mutex reportLock_;       // never held by the tone thread
    std::function<void(const std::string&)> report_;
};

}  // namespace corvanta
