/*
 * Asks for the name of a list file and closes with OK only when that name has the right form,
 * differs from the list in use and is not taken. One dialog serves three purposes, which differ in
 * title, instructions and starting text but share the checks. The caller reads ChosenName
 * afterwards; no list is written here. WrongSaveCommandText stands apart from the dialog and tells
 * whether the command suits the number of registered documents.
 */
#include "ui/SaveAs.h"

#include "platform/Codec.h"
#include "ui/MainState.h"
#include "ui_SaveAs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>

namespace {

// A name that the store takes as a list file: bare, ending in the lower-case ".pwl",
// and short enough for the file system. A hidden name is refused too: the open dialog
// never shows hidden files.
bool HasListNameForm(const std::optional<std::string>& name) {
    // The empty optional, for text that could not be encoded, is ruled out before the name is
    // looked into. ".a.pwl" fails on its leading dot.
    return name && !name->starts_with('.') && store::IsListName(*name);
}

} // namespace

TdlgSaveAs::TdlgSaveAs(QWidget& mainWindow, platform::Platform& platform, const TMainState& state,
                       Purpose purpose, const QString& shownListName)
    : TDialogBase(mainWindow, platform), ui(std::make_unique<Ui::TdlgSaveAs>()), state_(state) {
    SetUpForm(ui.get());
    setFixedSize(292, 133);
    if (purpose == NewList) {
        setWindowTitle(QStringLiteral("新規リストを作成して保存"));
        ui->lblSaveAs->setText(QStringLiteral(
            "新しいリストの名称を以下の編集領域に入力して\r\nください.  [拡張子: "
            ".pwl (全て小文字)]\r\nそのリスト名で新規リストを作成しデータを保存\r\nし"
            "ます."));
        ui->edtSaveAs->clear();
    } else if (purpose == Import) {
        setWindowTitle(QStringLiteral("資料リストを取り込む"));
        ui->lblSaveAs->setText(
            QStringLiteral("取り込むリストの名称を以下の編集領域に入力して\r\nください.  [拡張子: "
                           ".pwl (全て小文字)]\r\nデータ フォルダーにある名称は使えません."));
        ui->edtSaveAs->setText(shownListName);
    } else {
        setWindowTitle(QStringLiteral("使用中のリストを別名で保存"));
        ui->lblSaveAs->setText(
            QStringLiteral("使用中のリストを別のリスト名で作成し保存します. \r\n  (注意: 現在のリス"
                           "トは削除されません.)\r\n別のリスト名を以下の編集領域に入力してください."
                           "\r\n  [拡張子: .pwl (全て小文字)]"));
        ui->edtSaveAs->setText(shownListName);
    }
    // Sized only now, because the three purposes set texts of different lengths.
    ui->lblSaveAs->adjustSize();
    ui->edtSaveAs->setAttribute(Qt::WA_InputMethodEnabled, true);
    ui->edtSaveAs->setFocus();

    ConnectHandler(ui->btnSaveOK, &QPushButton::clicked, this, &TdlgSaveAs::btnSaveOKClick);
    ConnectHandler(ui->btnSaveCancel, &QPushButton::clicked, this, &TdlgSaveAs::reject);
}

TdlgSaveAs::~TdlgSaveAs() = default;

// Encodes the field afresh instead of keeping the name from the OK click, so it gives whatever the
// field holds when called.
std::string TdlgSaveAs::ChosenName() const {
    // The dialog accepts only a name that code page 932 holds.
    return codec::Encode(ui->edtSaveAs->text()).value_or(std::string());
}

void TdlgSaveAs::FormShow() {
    // Again with the font the shown dialog has settled on.
    ui->lblSaveAs->adjustSize();
}

void TdlgSaveAs::btnSaveOKClick() {
    const std::optional<std::string> name = codec::Encode(ui->edtSaveAs->text());
    // The form is checked first because the later checks dereference the name. The list in use
    // comes before the check for existing files, so that its own name gets the more exact message.
    if (!HasListNameForm(name))
        return Refuse(QStringLiteral("指定形式(*.pwl)のリスト名を入力してください."), 23);
    if (*name == state_.CurrentListName)
        return Refuse(QStringLiteral("使用中のリスト名と同じです."), 60);
    if (store::ListFileExists(state_.InstallDir, *name))
        return Refuse(QStringLiteral("同名のリストが既に存在しています."), 50);
    done(OK);
}

// Leaves the dialog open with the typed text intact for another try. The message is placed
// relative to the dialog: at (300, 200) with dx 23 it goes to (323, 250).
void TdlgSaveAs::Refuse(const QString& text, int dx) {
    Platform().ShowMessage(this, text, QPoint(x() + dx, y() + 50));
}

// An empty result means the command may go on. A new list with 5 documents registered is pointed
// to saving under another name, and saving under another name with 0 is pointed to a new list;
// Import passes with any count.
QString WrongSaveCommandText(TdlgSaveAs::Purpose purpose, int count) {
    if (purpose == TdlgSaveAs::NewList && count >= 1)
        return QStringLiteral("登録データ数: ") + QString::number(count) +
               QStringLiteral("\r\n\r\n[使用中のリストを別名で保存]メニューを選択してください.");
    if (purpose == TdlgSaveAs::OtherName && count < 1)
        return QStringLiteral("登録データ数: ") + QString::number(count) +
               QStringLiteral("\r\n\r\n[新規リストを作成して保存]メニューを選択してください.");
    return {};
}
