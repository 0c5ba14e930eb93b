// The alarm tone on Windows: the same WAV the Linux station plays, handed
// from memory to PlaySound, which plays it asynchronously on the system's
// default output. No Qt Multimedia in the Windows build.
#include "platform/alarm_tone.h"

#include <QFile>
#include <QObject>

#include <windows.h>
#include <mmsystem.h>

namespace corvanta {

namespace {

// qrc:/a/b.wav reads as :/a/b.wav, file: URLs as local files.
QByteArray readTone(const QUrl& tone) {
    const QString path = tone.scheme() == QLatin1String("qrc") ? QLatin1Char(':') + tone.path() : tone.toLocalFile();
    QFile file(path);
    // A tone is well under a second; anything much larger is not one.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024) return {};
    return file.readAll();
}

class PlaySoundTone final : public ToneOutput {
public:
    explicit PlaySoundTone(QByteArray wave) : wave_(std::move(wave)) {}
    // The system reads the sound from our memory while it plays.
    ~PlaySoundTone() override { ::PlaySoundW(nullptr, nullptr, 0); }

    bool play() override {
        // A tone still sounding is cut and started again, as the sound
        // effect on Linux does; SND_NODEFAULT keeps the system's own
        // sound out when this one cannot play.
        return ::PlaySoundW(reinterpret_cast<LPCWSTR>(wave_.constData()), nullptr,
                            SND_MEMORY | SND_ASYNC | SND_NODEFAULT) != FALSE;
    }

private:
    QByteArray wave_;
};

}  // namespace

std::unique_ptr<ToneOutput> openToneOutput(const QUrl& tone, QObject* owner, std::function<void()> unplayable) {
    (void)owner;
    (void)unplayable;  // the tone is read here, whole: it cannot turn out unreadable later
    if (::waveOutGetNumDevs() == 0) return nullptr;
    QByteArray wave = readTone(tone);
    if (wave.size() < 44 || !wave.startsWith("RIFF") || wave.mid(8, 4) != "WAVE") return nullptr;
    return std::make_unique<PlaySoundTone>(std::move(wave));
}

}  // namespace corvanta
