#include "platform/alarm_beeper.h"

#include <QApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSoundEffect>

namespace corvanta {

QUrl AlarmBeeper::defaultTone() { return QUrl(QStringLiteral("qrc:/corvanta/sounds/alarm.wav")); }

AlarmBeeper::AlarmBeeper(const QUrl& tone, QObject* parent) : QObject(parent) {
    // Without an audio output a sound effect would play into nothing; the
    // platform beep is then the only sound there is.
    if (QMediaDevices::audioOutputs().isEmpty()) return;
    effect_ = new QSoundEffect(this);
    effect_->setSource(tone);
    effect_->setVolume(1.0);
    connect(effect_, &QSoundEffect::statusChanged, this, [this] {
        if (effect_ != nullptr && effect_->status() == QSoundEffect::Error) fallBackToPlatformBeep();
    });
}

AlarmBeeper::~AlarmBeeper() = default;

bool AlarmBeeper::playsTone() const { return effect_ != nullptr; }

void AlarmBeeper::fallBackToPlatformBeep() {
    if (effect_ == nullptr) return;
    effect_->deleteLater();
    effect_ = nullptr;
}

void AlarmBeeper::beep() {
    ++beepCount_;
    if (effect_ == nullptr) {
        QApplication::beep();
        return;
    }
    // A tone still loading starts as soon as it is ready.
    effect_->play();
}

}  // namespace corvanta
