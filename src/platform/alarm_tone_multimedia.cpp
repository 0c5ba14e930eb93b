/*
 * Sounds the alarm through a QSoundEffect owned by the tone thread's object, or gives no output
 * when the machine lists no audio output. The effect is held by a guarded pointer: on a load error
 * it schedules its own deletion and calls unplayable, and once it is gone play() reports false.
 */
#include "platform/alarm_tone.h"

#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>

namespace corvanta {

namespace {

class SoundEffectTone final : public ToneOutput {
public:
    SoundEffectTone(const QUrl& tone, QObject* owner, std::function<void()> unplayable)
        : effect_(new QSoundEffect(owner)) {
        effect_->setSource(tone);
        effect_->setVolume(1.0);
        QObject::connect(effect_, &QSoundEffect::statusChanged, owner,
                         [effect = effect_, unplayable = std::move(unplayable)] {
                             if (effect.isNull() || effect->status() != QSoundEffect::Error) return;
                             effect->deleteLater();
                             unplayable();
                         });
    }
    // When the error path has already deleted the effect, data() is null and this delete does
    // nothing.
    ~SoundEffectTone() override { delete effect_.data(); }

    bool play() override {
        // Null once the effect has deleted itself after a load error; false makes the beeper sound
        // the platform beep.
        if (effect_.isNull()) return false;
        effect_->play();
        return true;
    }

private:
    QPointer<QSoundEffect> effect_;
};

}  // namespace

std::unique_ptr<ToneOutput> openToneOutput(const QUrl& tone, QObject* owner, std::function<void()> unplayable) {
    // Without an audio output a sound effect would play into nothing; the
    // platform beep is then the only sound there is.
    if (QMediaDevices::audioOutputs().isEmpty()) return nullptr;
    return std::make_unique<SoundEffectTone>(tone, owner, std::move(unplayable));
}

}  // namespace corvanta
