#pragma once
// The alarm beep. The platform's own beep is silent under Wayland and on most
// Linux desktops, so the station plays a short tone of its own through the
// audio output; only where there is no audio output at all does it fall back
// to the platform beep. The cadence is the watchdog's: the core calls beep().
#include <QObject>
#include <QUrl>

#include "protocol/station.h"

class QSoundEffect;

namespace corvanta {

class AlarmBeeper : public QObject, public Beeper {
    Q_OBJECT
public:
    // The tone shipped in the station's resources.
    static QUrl defaultTone();

    explicit AlarmBeeper(const QUrl& tone = defaultTone(), QObject* parent = nullptr);
    ~AlarmBeeper() override;

    // Starts the tone and returns at once; never waits for the audio device.
    void beep() override;

    // True while beeps go to the audio output rather than the platform beep.
    bool playsTone() const;
    int beepCount() const { return beepCount_; }

private:
    void fallBackToPlatformBeep();

    QSoundEffect* effect_ = nullptr;
    int beepCount_ = 0;
};

}  // namespace corvanta
