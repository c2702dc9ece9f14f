// The texts the program shows, written out here and never taken from the program's own
// constants, so that a typo on either side makes a test fail.
#pragma once

#include <QString>

namespace messages {

// No application opened a document: what xdg-open said, and what to do.
inline QString CannotOpen(const QString& path, const QString& said) {
    // Both arguments are joined with + and not put in through arg(), so a file name holding "%1"
    // comes out as it is. Each stands in a paragraph of its own, between blank lines made by
    // "\r\n\r\n".
    return QStringLiteral("次の資料を開くことができませんでした.\r\n\r\n") + path +
           QStringLiteral("\r\n\r\n") + said +
           QStringLiteral("\r\n\r\nこの種類のファイルを開くアプリケーションをインストールするか,"
                          "\r\nファイル マネージャーの「アプリケーションで開く」などで,この種類に"
                          "使う\r\nアプリケーションを選んでから,もう一度開いてください.");
}

// Start-up and the entry panel.
inline const QString NoSound = QStringLiteral(
    "[Papyrell] インストールフォルダー内に\r\n\r\nサウンドファイル[Shutter.wav]が存在しません");
// The system install looks for the sound in a folder of its own, and names it.
inline QString NoSoundIn(const QString& folder) {
    return QStringLiteral("[Papyrell] フォルダー ") + folder +
           QStringLiteral(" 内に\r\n\r\nサウンドファイル[Shutter.wav]が存在しません");
}
// Once per run, when no sound server takes the shutter sound.
inline QString SoundUnavailable(const QString& reason) {
    // The reason follows a single line break, directly under the first sentence; the blank line
    // comes only after it.
    return QStringLiteral("[Papyrell] シャッター音を鳴らせません.\r\n") + reason +
           QStringLiteral("\r\n\r\n資料の登録は音なしで表示します.\r\nサウンドサーバーが使"
                          "えるようになると,また音が鳴ります.\r\n(このメッセージは次に起動す"
                          "るまで表示しません.)");
}
// This shares its first two sentences with TooManyButRevise, so a test has to compare the ending
// to tell a refusal from the notice that changes are still possible.
inline const QString TooManyStop =
    QStringLiteral("既に25個の資料が登録されています.\r\nこれ以上登録することは"
                   "できません.\r\n\r\n処理を中止します.");
inline const QString TooManyButRevise = QStringLiteral(
    "既に25個の資料が登録されています.\r\nこれ以上登録することはできません.\r\n\r\nただし,登録を"
    "変更することは可能です.");
// The first "１" is a full-width digit and the later "1" an ASCII one. QString compares them as
// different characters, so making them alike here changes the expected text.
inline const QString SeveralFiles = QStringLiteral(
    "１度に複数のファイルをドロップすることはできません.\r\n\r\n1つずつドロップしてください.");
inline const QString NoSuchFile =
    QStringLiteral("このファイルは存在しません.\r\n\r\n処理を中止します.");
inline const QString NoSuchDocument =
    QStringLiteral("指定された資料が存在しません.\r\n\r\n処理を中止します.");

// Looking for a moved document.
inline QString AskLookElsewhere(const QString& missing) {
    // Opens with the same sentence as NoSuchDocument, but names the missing path and ends in a
    // question where that one stops.
    return QStringLiteral("指定された資料が存在しません.\r\n\r\n") + missing +
           QStringLiteral("\r\n\r\n別の場所を探しますか？");
}
inline QString FoundAskThisOne(const QString& found) {
    return QStringLiteral("資料が見つかりました.\r\n\r\n") + found +
           QStringLiteral("\r\n\r\nこの資料の登録を更新しますか？");
}
inline QString FoundWithOthers(const QString& found, int others) {
    // The number counts the other documents, not the found one: others = 3 reads "他の資料 3 個も". Zero
    // has no wording of its own and would read "0 個も"; FoundAskThisOne is the text without a
    // count.
    return QStringLiteral("資料が見つかりました.\r\n\r\n") + found +
           QStringLiteral("\r\n\r\n同じフォルダーにあった他の資料 ") + QString::number(others) +
           QStringLiteral(" 個も,新しい場所で見つかりました.\r\n登録を更新しますか？");
}
inline QString NotFoundIn(const QString& folder) {
    // The folder ends the text, with no full stop after it.
    return QStringLiteral("資料は見つかりませんでした.\r\n\r\n探したフォルダー: ") + folder;
}
// The limit is worded in bytes, not characters, and as "over 127", so a folder of exactly 127
// bytes is not what it describes.
inline const QString FolderTooLong = QStringLiteral(
    "ディレクトリが127バイトを超えているため,登録できません.\r\n\r\n処理を中止します.");
inline const QString FolderNotHoldable = QStringLiteral(
    "「ディレクトリ」に資料リストに記録できない文字が含まれています.\r\n\r\n処理を中止します.");

// The data commands.
inline const QString NotEntered =
    QStringLiteral("ファイル名 または ディレクトリ が入力されていません.\r\n\r\n処理を中止します.");
inline const QString NoSelection = QStringLiteral(
    "資料が選択されていないので,処理を中止します.\r\n\r\n資料選択後,再試行してください.");
inline const QString AskCreate =
    QStringLiteral("資料リストが存在しません.\r\n\r\n新規リストを作成して保存しますか？");
inline const QString ReviseNoList =
    QStringLiteral("資料リストが存在しません.\r\n\r\n変更処理を中止します.");
// The trailing marks here and in Updating are three "・" characters, not ASCII full stops.
inline const QString Deleting = QStringLiteral("削除しています・・・");
inline const QString Updating = QStringLiteral("更新中・・・");

inline QString Added(const QString& list) {
    return QStringLiteral("資料リスト: ") + list + QStringLiteral("\r\nにデータを追加しました.");
}
inline QString Revised(const QString& list) {
    return QStringLiteral("資料リスト: ") + list + QStringLiteral("\r\nのデータを変更しました.");
}
inline QString NameChangedNoAdd(const QString& list) {
    // No space follows the colon here, unlike "資料リスト: " in Added; the space after the name belongs
    // to the next literal.
    return QStringLiteral("資料リスト名:") + list +
           QStringLiteral(
               " が変更されたので,\r\n追加することができません.\r\n\r\n処理を中止します.");
}
inline QString NameChangedNoRevise(const QString& list) {
    return QStringLiteral("資料リスト名:") + list +
           QStringLiteral(
               " が変更されたので,\r\n変更することができません.\r\n\r\n処理を中止します.");
}
inline QString DeleteQuestion(int number) {
    // The number is printed as given, with nothing added: 3 reads "(資料番号:3)". A caller that counts
    // from zero must convert first.
    return QStringLiteral("選択されたデータ (資料番号:") + QString::number(number) +
           QStringLiteral(") を削除します.\r\n登録が抹消されるだけで,資料そのものは削除されません."
                          "\r\n\r\n処理を続けますか？");
}

// The list commands.
inline const QString NoExistingList =
    QStringLiteral("既存の資料リストが存在しません.\r\n\r\n処理を中止します.");
inline const QString NameTyped = QStringLiteral(
    "直接ここに入力してリスト名を変更することはできません.\r\n\r\nリスト名を変更するには, "
    "[ファイル]メニューから\r\n[使用中のリストを別名で保存]を選択してください.");
inline const QString Prepare = QStringLiteral(
    "新しい資料リストを作成する準備として,何も入力されていない\r\nリストを表示します."
    "\r\n\r\n現在使用中のリストで登録されていないデータは失われます.");
inline const QString NameForm = QStringLiteral("指定形式(*.pwl)のリスト名を入力してください.");
inline const QString NameInUse = QStringLiteral("使用中のリスト名と同じです.");
inline const QString NameExists = QStringLiteral("同名のリストが既に存在しています.");
// The line breaks are part of the text and even split "保存\r\nします", so wrapping it anew changes
// what is compared.
inline const QString SaveAsNewLabel =
    QStringLiteral("新しいリストの名称を以下の編集領域に入力して\r\nください.  [拡張子: .pwl "
                   "(全て小文字)]\r\nそのリスト名で新規リストを作成しデータを保存\r\nします.");
// A space stands before the first "\r\n", and two open the second and fourth lines; all of them
// count in a comparison.
inline const QString SaveAsOtherLabel =
    QStringLiteral("使用中のリストを別のリスト名で作成し保存します. \r\n  (注意: 現在のリストは削除"
                   "されません.)\r\n別のリスト名を以下の編集領域に入力してください.\r\n  [拡張子: "
                   ".pwl (全て小文字)]");
inline QString UseSaveAsOther(int count) {
    // Differs from UseSaveAsNew only in the menu item it names.
    return QStringLiteral("登録データ数: ") + QString::number(count) +
           QStringLiteral("\r\n\r\n[使用中のリストを別名で保存]メニューを選択してください.");
}
inline QString UseSaveAsNew(int count) {
    return QStringLiteral("登録データ数: ") + QString::number(count) +
           QStringLiteral("\r\n\r\n[新規リストを作成して保存]メニューを選択してください.");
}
inline QString Created(const QString& list) {
    return QStringLiteral("資料リスト: ") + list + QStringLiteral("\r\nを作成して保存しました.");
}

// The settings dialog.
inline const QString ListsFull =
    QStringLiteral("登録済みの資料リストの個数が規定数に達しています.\r\n処理を中止します.");
// One "\r\n" comes before the closing sentence in the settings dialog's texts, where NoSelection
// and others above have a blank line.
inline const QString NoListToRegister =
    QStringLiteral("登録可能な資料リストが選択されていません.\r\n処理を中止します.");
inline const QString NoTypeEntered =
    QStringLiteral("資料の種類が入力されていません.\r\n処理を中止します.");
inline const QString NoRegisteredList =
    QStringLiteral("登録済みの資料リストが選択されていません.\r\n処理を中止します.");

} // namespace messages
