// The version box.
#pragma once

#include "ui/Dialog.h"

#include <QString>
#include <memory>

namespace Ui {
class TAboutBox;
}

// Where the project lives, as the build was told; empty where nobody said.
struct ProjectInfo {
    QString homepage;
    QString contact;     // an e-mail address
    QString releaseDate; // YYYY-MM-DD
};

ProjectInfo BuiltProjectInfo();

// The box's web address line and e-mail line: the address given, or else what is true of
// every build (its licence, its release's date).
struct AddressLines {
    QString web;
    QString mail;
    bool operator==(const AddressLines&) const = default;
};
AddressLines AboutAddressLines(const ProjectInfo& info);

class TAboutBox : public TDialogBase {
    Q_OBJECT

public:
    TAboutBox(QWidget& mainWindow, platform::Platform& platform);
    ~TAboutBox() override;

public slots:
    void FormShow() override;

private:
    std::unique_ptr<Ui::TAboutBox> ui;
};
