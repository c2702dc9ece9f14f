/*
 * Builds the texts that tell the user why a write stood back, each from a fixed opening, the
 * list's name and a fixed ending. The name arrives as bytes and passes through codec::Decode to
 * join the Unicode text. Nothing is shown, written or remembered here.
 */
#include "ui/OtherWriters.h"

#include "platform/Codec.h"

QString ListChangedText(const std::string& listName) {
    return QStringLiteral("資料リスト: ") + codec::Decode(listName) +
           QStringLiteral(
               "\r\nは, 読み込んだ後に他のプログラムや別のウィンドウで変更されていました."
               "\r\n\r\n上書きせずに読み込み直しました.\r\n内容を確かめてから, "
               "もう一度操作してください.");
}

QString ListSavedAtOnceText(const std::string& listName) {
    return QStringLiteral("資料リスト: ") + codec::Decode(listName) +
           QStringLiteral("\r\nは, 同じときに他のコンピューターでも保存されました."
                          "\r\n\r\nこの操作の変更は保存されていません. 読み込み直しました."
                          "\r\n内容を確かめてから, もう一度操作してください.");
}

QString ListMadeElsewhereText(const std::string& listName) {
    return QStringLiteral("資料リスト: ") + codec::Decode(listName) +
           QStringLiteral("\r\nは, 他のプログラムや別のウィンドウで作成されていました."
                          "\r\n\r\n上書きせずに処理を中止しました.\r\n別のリスト名で保存して"
                          "ください.");
}
