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
    return name && !name->starts_with('.') && store::IsListName(*name);
}

} // namespace

TdlgSaveAs::TdlgSaveAs(QWidget& mainWindow, platform::Platform& platform, const TMainState& state)
    : TDialogBase(mainWindow, platform), ui(new Ui::TdlgSaveAs), state_(state) {
    SetUpForm(ui);
    setFixedSize(292, 133);
    ui->lblSaveAs->adjustSize();
    ui->edtSaveAs->setAttribute(Qt::WA_InputMethodEnabled, true);
    ui->edtSaveAs->setFocus();

    ConnectHandler(ui->btnSaveOK, &QPushButton::clicked, this, &TdlgSaveAs::btnSaveOKClick);
    ConnectHandler(ui->btnSaveCancel, &QPushButton::clicked, this, &TdlgSaveAs::reject);
}

TdlgSaveAs::~TdlgSaveAs() { delete ui; }

void TdlgSaveAs::FormShow() {
    PlaceBesideMainWindow();
    // The command sets the text after the form was made.
    ui->lblSaveAs->adjustSize();
}

void TdlgSaveAs::btnSaveOKClick() {
    const std::optional<std::string> name = codec::Encode(ui->edtSaveAs->text());
    if (!HasListNameForm(name))
        return Refuse(QStringLiteral("指定形式(*.pwl)のリスト名を入力してください."), 23);
    if (*name == state_.CurrentListName)
        return Refuse(QStringLiteral("使用中のリスト名と同じです."), 60);
    if (store::ListFileExists(state_.InstallDir, *name))
        return Refuse(QStringLiteral("同名のリストが既に存在しています."), 50);
    done(OK);
}

void TdlgSaveAs::Refuse(const QString& text, int dx) {
    Platform().ShowMessage(this, text, QPoint(x() + dx, y() + 50));
}
