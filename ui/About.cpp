/*
 * Fills the version box from values fixed at build time. BuiltProjectInfo collects them,
 * AboutAddressLines turns them into two lines that are not left blank when an address is missing,
 * and the constructor puts those on the form, then sizes the labels and the icon.
 */
#include "ui/About.h"

#include "ui_About.h"

#include <QFont>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

namespace {

// Changes a copy of the widget's current font, so the family stays; leaving out bold also clears a
// bold the form had set.
void SetPixelSize(QWidget* widget, int pixels, bool bold = false) {
    QFont font = widget->font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    widget->setFont(font);
}

} // namespace

ProjectInfo BuiltProjectInfo() {
    return {QStringLiteral(PAPYRELL_HOMEPAGE), QStringLiteral(PAPYRELL_CONTACT),
            QStringLiteral(PAPYRELL_RELEASE_DATE)};
}

AddressLines AboutAddressLines(const ProjectInfo& info) {
    // With no contact and a release date of 2024-01-02, the second line reads "2024-01-02 リリース"; a
    // given contact takes the date's place.
    return {info.homepage.isEmpty() ? QStringLiteral("MIT ライセンスのフリーソフトウェアです")
                                    : info.homepage,
            info.contact.isEmpty() ? info.releaseDate + QStringLiteral(" リリース")
                                   : QStringLiteral("E-mail: ") + info.contact};
}

TAboutBox::TAboutBox(QWidget& mainWindow, platform::Platform& platform)
    : TDialogBase(mainWindow, platform), ui(std::make_unique<Ui::TAboutBox>()) {
    // The icon lives in the ui library's resources, which a static library only
    // registers when asked.
    Q_INIT_RESOURCE(papyrell);
    // Creates the controls, so it has to come before every use of ui's members below.
    SetUpForm(ui.get());

    const AddressLines lines = AboutAddressLines(BuiltProjectInfo());
    ui->Comments->setText(lines.web);
    ui->Label1->setText(lines.mail);
    SetPixelSize(ui->ProductName, 21, true);
    SetPixelSize(ui->Version, 16);
    for (QLabel* line : {ui->Copyright, ui->Comments, ui->Label1})
        SetPixelSize(line, 15);
    // The labels size themselves to their text, as the form's labels always did.
    for (QLabel* label : {ui->ProductName, ui->Version, ui->Copyright, ui->Comments, ui->Label1})
        label->adjustSize();

    // If the resource cannot be loaded, the form's own icon label is left as it is.
    const QPixmap icon(QStringLiteral(":/papyrell.png"));
    if (!icon.isNull())
        ui->ProgramIcon->setPixmap(
            icon.scaled(ui->ProgramIcon->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    ConnectHandler(ui->OKButton, &QPushButton::clicked, this, &TAboutBox::accept);
}

// Defined here because unique_ptr needs the complete Ui::TAboutBox to delete it, and the header
// only declares that class.
TAboutBox::~TAboutBox() = default;

void TAboutBox::FormShow() { ui->OKButton->setFocus(); }
