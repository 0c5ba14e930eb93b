#pragma once
// What sounds the alarm tone, behind the beeper's thread and outage logic:
// the audio system of the platform the station runs on. Created, played and
// destroyed on the tone thread only.
#include <QUrl>

#include <functional>
#include <memory>

class QObject;

namespace corvanta {

class ToneOutput {
public:
    virtual ~ToneOutput() = default;
    // Starts the tone and returns without waiting for it to end; a tone still
    // loading starts as soon as it is ready. False when it cannot sound: the
    // platform beep sounds for this beep instead.
    virtual bool play() = 0;
};

// The tone at `tone` on the machine's audio output; null when there is no
// audio output or the tone cannot be read. `unplayable` is called (on the
// tone thread) when a tone that loads in the background turns out unreadable;
// the output is then not used again. `owner` lives on the tone thread.
std::unique_ptr<ToneOutput> openToneOutput(const QUrl& tone, QObject* owner, std::function<void()> unplayable);

}  // namespace corvanta
