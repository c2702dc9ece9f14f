#include "ui/About.h"

#include "ui/Main.h"
#include "ui_About.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

void SetPixelSize(QWidget* widget, int pixels, bool bold = false) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

TAboutBox::TAboutBox(TfrmMain& main)
    : QDialog(&main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      ui(new Ui::TAboutBox), main_(main) {
    // The icon lives in the ui library's resources, which a static library only
    // registers when asked.
    Q_INIT_RESOURCE(papyrell);
    ui->setupUi(this);

    SetPixelSize(this, 12);
    SetPixelSize(ui->ProductName, 21, true);
    SetPixelSize(ui->Version, 16);
    for (QLabel* line : {ui->Copyright, ui->Comments, ui->Label1})
        SetPixelSize(line, 15);
    // The labels size themselves to their text, as the form's labels always did.
    for (QLabel* label : {ui->ProductName, ui->Version, ui->Copyright, ui->Comments, ui->Label1})
        label->adjustSize();

    const QPixmap icon(QStringLiteral(":/papyrell.png"));
    if (!icon.isNull())
        ui->ProgramIcon->setPixmap(
            icon.scaled(ui->ProgramIcon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    connect(ui->OKButton, &QPushButton::clicked, this, [this] { done(1); });
}

TAboutBox::~TAboutBox() { delete ui; }

void TAboutBox::FormShow() {
    move(main_.x() + 62, main_.y() + 42);
    ui->OKButton->setFocus();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TAboutBox::reject() { done(2); }
