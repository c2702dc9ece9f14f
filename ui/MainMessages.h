// The texts of the main window's messages that more than one command or unit says, and
// what the user is told when a write refuses to go over a list that another program (a
// second window, a sync tool) changed or made meanwhile.
#pragma once

#include "platform/Codec.h"
#include "store/DocList.h"

#include <QString>
#include <string>

inline const QString kNotEntered =
    QStringLiteral("ファイル名 または ディレクトリ が入力されていません.\r\n\r\n処理を中止します.");
inline const QString kNoSelection = QStringLiteral(
    "資料が選択されていないので,処理を中止します.\r\n\r\n資料選択後,再試行してください.");
// The tip of a file name whose document is not there.
inline const QString kMissingTip = QStringLiteral("ファイルが見つかりません");
inline const QString kTooManyStop =
    QStringLiteral("既に") + QString::number(store::MaxDocs) +
    QStringLiteral("個の資料が登録されています.\r\nこれ以上登録することは"
                   "できません.\r\n\r\n処理を中止します.");
inline const QString kTooManyButRevise =
    QStringLiteral("既に") + QString::number(store::MaxDocs) +
    QStringLiteral("個の資料が登録されています.\r\nこれ以上登録すること"
                   "はできません.\r\n\r\nただし,登録を変更することは可能"
                   "です.");
inline const QString kFolderTooLong = QStringLiteral(
    "ディレクトリが127バイトを超えているため,登録できません.\r\n\r\n処理を中止します.");
inline const QString kReviseNoList =
    QStringLiteral("資料リストが存在しません.\r\n\r\n変更処理を中止します.");
inline const QString kNoSound =
    QStringLiteral("[Papyrell] インストールフォルダー内に\r\n\r\nサウンドファイル["
                   "Shutter.wav]が存在しません");

// What the desktop said, and what the user can do about a type nothing opens.
inline QString CannotOpenText(const QString& path, const QString& said) {
    return QStringLiteral("次の資料を開くことができませんでした.\r\n\r\n") + path +
           QStringLiteral("\r\n\r\n") + said +
           QStringLiteral("\r\n\r\nこの種類のファイルを開くアプリケーションをインストールするか,"
                          "\r\nファイル マネージャーの「アプリケーションで開く」などで,この種類に"
                          "使う\r\nアプリケーションを選んでから,もう一度開いてください.");
}

inline QString UnholdableText(const QString& field) {
    return QStringLiteral("「") + field +
           QStringLiteral("」に資料リストに記録できない文字が含まれています.\r\n\r\n"
                          "処理を中止します.");
}

inline QString NameChangedText(const std::string& listName, bool adding) {
    return QStringLiteral("資料リスト名:") + codec::Decode(listName) +
           (adding ? QStringLiteral(" が変更されたので,\r\n追加することができません.\r\n\r\n処理"
                                    "を中止します.")
                   : QStringLiteral(" が変更されたので,\r\n変更することができません.\r\n\r\n処理"
                                    "を中止します."));
}

// The list in use was changed elsewhere, nothing was written, and it has been read again.
inline QString ListChangedText(const std::string& listName) {
    return QStringLiteral("資料リスト: ") + codec::Decode(listName) +
           QStringLiteral(
               "\r\nは, 読み込んだ後に他のプログラムや別のウィンドウで変更されていました."
               "\r\n\r\n上書きせずに読み込み直しました.\r\n内容を確かめてから, "
               "もう一度操作してください.");
}

// Another machine saved the list in use at the same moment as this window: the file holds
// theirs, this window's change is not in it, and the list has been read again.
inline QString ListSavedAtOnceText(const std::string& listName) {
    return QStringLiteral("資料リスト: ") + codec::Decode(listName) +
           QStringLiteral("\r\nは, 同じときに他のコンピューターでも保存されました."
                          "\r\n\r\nこの操作の変更は保存されていません. 読み込み直しました."
                          "\r\n内容を確かめてから, もう一度操作してください.");
}

// A list of the name being saved under was made elsewhere; nothing was written.
inline QString ListMadeElsewhereText(const std::string& listName) {
    return QStringLiteral("資料リスト: ") + codec::Decode(listName) +
           QStringLiteral("\r\nは, 他のプログラムや別のウィンドウで作成されていました."
                          "\r\n\r\n上書きせずに処理を中止しました.\r\n別のリスト名で保存して"
                          "ください.");
}
