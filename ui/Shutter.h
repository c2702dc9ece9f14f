// The shutter sound that goes with every registration shown in the entry panel.
#pragma once

#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

namespace platform {
class Platform;
}

class TShutter {
public:
    explicit TShutter(platform::Platform& platform) : platform_(platform) {}

    // Plays the sound for one showing; messages go to owner at messageAt. A missing
    // sound file is reported every time, a missing sound server once per run; neither
    // stops the showing. A file that cannot be played raises the media-device error.
    void Sound(QWidget* owner, QPoint messageAt);
    // The platform's first-frame work, which plays the start's held sound: a missing
    // server is told as at any showing.
    void FirstFrameShown(QWidget* owner, QPoint messageAt);

    // The missing file's message, naming the folder where it was looked for.
    QString NoSoundFileText() const;
    static QString UnavailableText(const QString& reason);

private:
    void TellingUnavailable(QWidget* owner, QPoint messageAt, const std::function<void()>& play);

    platform::Platform& platform_;
    bool toldUnavailable_ = false;
};
