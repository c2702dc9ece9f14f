#include "ui/Shutter.h"

#include "platform/Codec.h"
#include "platform/Platform.h"
#include "store/DocList.h"
#include "ui/MainMessages.h"

#include <QDir>

QString TShutter::NoSoundFileText() const {
    // The portable folder is the installation folder; the system install reads its
    // sound from a folder of its own, which is named.
    const QString folder = platform_.ResourceDir();
    if (folder == platform_.DataDir())
        return kNoSound;
    return QStringLiteral("[Papyrell] フォルダー ") + QDir::toNativeSeparators(folder) +
           QStringLiteral(" 内に\r\n\r\nサウンドファイル[Shutter.wav]が存在しません");
}

QString TShutter::UnavailableText(const QString& reason) {
    return QStringLiteral("[Papyrell] シャッター音を鳴らせません.\r\n") + reason +
           QStringLiteral(
               "\r\n\r\n資料の登録は音なしで表示します.\r\nサウンドサーバーが使えるように"
               "なると,また音が鳴ります.\r\n(このメッセージは次に起動するまで表示し"
               "ません.)");
}

void TShutter::Sound(QWidget* owner, QPoint messageAt) {
    const QString path = platform_.ResourceDir() + QStringLiteral("/Shutter.wav");
    if (!store::FileExists(codec::ToFs(path))) {
        platform_.ShowMessage(owner, NoSoundFileText(), messageAt);
        return;
    }
    TellingUnavailable(owner, messageAt, [&] {
        platform_.OpenSound(path);
        platform_.PlaySound();
    });
}

void TShutter::FirstFrameShown(QWidget* owner, QPoint messageAt) {
    TellingUnavailable(owner, messageAt, [&] { platform_.FirstFrameShown(); });
}

void TShutter::TellingUnavailable(QWidget* owner, QPoint messageAt,
                                  const std::function<void()>& play) {
    try {
        play();
    } catch (const platform::SoundUnavailable& e) {
        // A registration is never kept from the user for want of a speaker; the next
        // showing asks the server again.
        if (toldUnavailable_)
            return;
        toldUnavailable_ = true;
        platform_.ShowMessage(owner, UnavailableText(QString::fromStdString(e.what())), messageAt);
    }
}
