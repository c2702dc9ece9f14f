#include "ui/SaveAs.h"

#include "platform/Codec.h"
#include "platform/Platform.h"
#include "store/DocList.h"
#include "ui/Main.h"
#include "ui_SaveAs.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <optional>
#include <string>

namespace {

constexpr int ResultOk = 1;
constexpr int ResultCancel = 2;

// A name that the store takes as a list file: bare, ending in the lower-case ".pwl",
// and short enough for the file system. A hidden name is refused too: the open dialog
// never shows hidden files.
bool HasListNameForm(const std::optional<std::string>& name) {
    return name && !name->starts_with('.') && store::IsListName(*name);
}

} // namespace

TdlgSaveAs::TdlgSaveAs(TfrmMain& main)
    : QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      ui(new Ui::TdlgSaveAs), main_(main) {
    ui->setupUi(this);
    QFont font = this->font();
    font.setPixelSize(12);
    setFont(font);
    setFixedSize(292, 133);
    ui->lblSaveAs->adjustSize();
    ui->edtSaveAs->setAttribute(Qt::WA_InputMethodEnabled, true);
    ui->edtSaveAs->setFocus();

    connect(ui->btnSaveOK, &QPushButton::clicked, this,
            [this] { Run([this] { btnSaveOKClick(); }); });
    connect(ui->btnSaveCancel, &QPushButton::clicked, this,
            [this] { Run([this] { done(ResultCancel); }); });
}

TdlgSaveAs::~TdlgSaveAs() { delete ui; }

void TdlgSaveAs::FormShow() {
    move(main_.x() + 62, main_.y() + 42);
    // The command sets the text after the form was made.
    ui->lblSaveAs->adjustSize();
}

void TdlgSaveAs::btnSaveOKClick() {
    const std::optional<std::string> name = codec::Encode(ui->edtSaveAs->text());
    if (!HasListNameForm(name))
        return Refuse(QStringLiteral("指定形式(*.pwl)のリスト名を入力してください."), 23);
    if (*name == main_.State.CurrentListName)
        return Refuse(QStringLiteral("使用中のリスト名と同じです."), 60);
    if (main_.ListFileExists(*name))
        return Refuse(QStringLiteral("同名のリストが既に存在しています."), 50);
    done(ResultOk);
}

void TdlgSaveAs::Refuse(const QString& text, int dx) {
    main_.Platform().ShowMessage(this, text, QPoint(x() + dx, y() + 50));
}

void TdlgSaveAs::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TdlgSaveAs::reject() { done(ResultCancel); }

void TdlgSaveAs::Run(const std::function<void()>& command) {
    platform::Guard(main_.Platform(), this, command);
}
