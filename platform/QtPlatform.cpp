// The real platform: Qt message boxes, file dialog, sound, shell and help.
#include "platform/DesktopFont.h"
#include "platform/HelpWindow.h"
#include "platform/Launch.h"
#include "platform/Layout.h"
#include "platform/Placement.h"
#include "platform/Platform.h"
#include "platform/SmallFile.h"
#include "platform/Sound.h"
#include "platform/Wave.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace platform {
namespace {

// Message texts carry CR LF; Qt wants plain line feeds.
QString Lines(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

class BusyBox final : public Platform::Busy {
public:
    BusyBox(QWidget* owner, const QString& text)
        : dialog_(Lines(text), QStringLiteral("キャンセル"), 0, 0, owner) {
        dialog_.setWindowTitle(QStringLiteral("Papyrell"));
        // Nothing else of the program may run a command while the task goes on.
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(400);
        dialog_.setValue(0); // starts the clock of the delayed show
    }

    bool Continue() override {
        // Until the box is up and modal, no click or key may reach the window.
        QCoreApplication::processEvents(dialog_.isVisible() ? QEventLoop::AllEvents
                                                            : QEventLoop::ExcludeUserInputEvents);
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};

// Every box of the program: its buttons in order, the first the default, and
// "キャンセル" after them where the box asks; a box without either has OK. Shown
// modally, it tells which of the given buttons was pressed, -1 for any other way out.
class MessageBox {
public:
    MessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& title, const QString& text,
               const QStringList& buttons, bool cancel = false)
        : box_(icon, title, Lines(text), QMessageBox::NoButton, owner) {
        for (const QString& button : buttons)
            buttons_ << box_.addButton(button, QMessageBox::AcceptRole);
        if (buttons_.isEmpty() && !cancel)
            box_.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        else
            box_.setDefaultButton(buttons_.constFirst());
        if (cancel)
            box_.setEscapeButton(
                box_.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole));
        box_.adjustSize();
    }

    int ShowAt(QPoint topLeft) {
        placement::PlaceFrame(box_, topLeft);
        return Run();
    }

    // Centred on a frame, or on the work area when there is none.
    int ShowCentered(const QWidget* over = nullptr) {
        placement::PlaceFrame(box_, [this, over](QSize frame) {
            const QRect centre = over ? placement::Frame(*over) : placement::WorkArea(box_);
            return centre.center() - QRect(QPoint(), frame).center();
        });
        return Run();
    }

private:
    int Run() {
        box_.exec();
        return static_cast<int>(buttons_.indexOf(box_.clickedButton()));
    }

    QMessageBox box_;
    QList<QPushButton*> buttons_;
};

class QtPlatform final : public Platform {
public:
    explicit QtPlatform(bool holdSounds) : holdingSounds_(holdSounds) {}

    void ShowMessage(QWidget* owner, const QString& text, QPoint topLeft) override {
        MessageBox box(owner, QMessageBox::NoIcon, QStringLiteral("Papyrell"), text, {});
        box.ShowAt(topLeft);
    }

    void ShowMessageCentered(QWidget* owner, const QString& text) override {
        MessageBox box(owner, QMessageBox::NoIcon, QStringLiteral("Papyrell"), text, {});
        box.ShowCentered();
    }

    Answer Confirm(QWidget* owner, const QString& text, QPoint topLeft) override {
        MessageBox box(owner, QMessageBox::Question, QStringLiteral("確認"), text,
                       {QStringLiteral("OK")}, true);
        return box.ShowAt(topLeft) == 0 ? Answer::Ok : Answer::Cancel;
    }

    void ShowError(QWidget* owner, const QString& text) override {
        MessageBox box(owner, QMessageBox::Critical, QStringLiteral("Papyrell"), text, {});
        box.ShowCentered(owner ? owner->window() : nullptr);
    }

    QString ChooseFile(QWidget* owner, const QString& initialDir) override {
        QFileDialog dialog(owner);
        dialog.setFileMode(QFileDialog::ExistingFile);
        FitFileDialogColumns(dialog);
        dialog.setDirectory(initialDir);
        if (!lastChosen_.isEmpty())
            dialog.selectFile(lastChosen_);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        lastChosen_ = dialog.selectedFiles().constFirst();
        return lastChosen_;
    }

    QString ChooseFolder(QWidget* owner, const QString& initialDir) override {
        return QFileDialog::getExistingDirectory(owner, QStringLiteral("探すフォルダーの選択"),
                                                 initialDir);
    }

    SaveChoice ChooseSaveFile(QWidget* owner, const QString& title, const QString& proposedPath,
                              const QStringList& filters, int filter) override {
        QFileDialog dialog(owner, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        FitFileDialogColumns(dialog);
        dialog.setNameFilters(filters);
        if (filter >= 0 && filter < filters.size())
            dialog.selectNameFilter(filters[filter]);
        dialog.selectFile(proposedPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return {dialog.selectedFiles().constFirst(),
                std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())))};
    }

    int Choose(QWidget* owner, const QString& text, const QStringList& buttons,
               QPoint topLeft) override {
        MessageBox box(owner, QMessageBox::Question, QStringLiteral("確認"), text, buttons, true);
        return box.ShowAt(topLeft);
    }

    std::unique_ptr<Busy> StartBusy(QWidget* owner, const QString& text) override {
        return std::make_unique<BusyBox>(owner, text);
    }

    void OpenSound(const QString& path) override {
        // A new open stops what still plays.
        sound_.Close();
        held_.reset();
        QString reason;
        const std::optional<QByteArray> bytes = ReadSmallFile(path, reason);
        if (!bytes)
            throw std::runtime_error(QStringLiteral("サウンドファイル %1 を開けません: %2")
                                         .arg(path, reason)
                                         .toStdString());
        auto wave = sound::ParseWave(bytes->constData(), static_cast<std::size_t>(bytes->size()));
        if (!wave)
            throw std::runtime_error(QStringLiteral("サウンドファイル %1 は再生できない形式です.")
                                         .arg(path)
                                         .toStdString());
        if (holdingSounds_)
            held_ = HeldSound{std::move(*wave), false};
        else
            OpenDevice(std::move(*wave));
    }

    void PlaySound() override {
        if (held_)
            held_->play = true;
        else
            sound_.Play();
    }

    void ShellOpen(QWidget* owner, const std::string& path,
                   std::function<void(const QString&)> failed) override {
        // Not the window's child: the desktop may keep xdg-open running as long as the
        // document is open, and closing the program must not end it.
        auto* process = new QProcess;
        // Its errors are kept for the report; the application it starts may write on for
        // as long as it runs, so only the last of it.
        process->setProcessChannelMode(QProcess::ForwardedOutputChannel);
        auto said = std::make_shared<QByteArray>();
        QObject::connect(process, &QProcess::readyReadStandardError, process, [process, said] {
            constexpr qsizetype kKept = 2048;
            said->append(process->readAllStandardError());
            if (said->size() > kKept)
                said->remove(0, said->size() - kKept);
        });
        process->setProgram(QStringLiteral("xdg-open"));
        // A URL, never a bare path: a name with a line break and "http:", or one that
        // only looks like an address, is a local file all the same. Percent-encoded from
        // the bytes, so that a name that is no valid UTF-8 still names that very file.
        const QByteArray url = "file://" + QByteArray::fromStdString(path).toPercentEncoding("/");
        process->setArguments({QString::fromLatin1(url)});
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 process->deleteLater();
                         });
        // Reported only while the window is there to show it.
        QObject::connect(
            process, &QProcess::finished, owner,
            [failed, said, process](int code, QProcess::ExitStatus status) {
                if (status == QProcess::NormalExit && code == 0)
                    return;
                said->append(process->readAllStandardError());
                const QString text = QString::fromLocal8Bit(*said).trimmed();
                failed(!text.isEmpty() ? text
                       : status == QProcess::NormalExit
                           ? QStringLiteral("xdg-open が終了コード %1 で終わりました").arg(code)
                           : QStringLiteral("xdg-open が異常終了しました"));
            });
        QObject::connect(process, &QProcess::errorOccurred, owner,
                         [failed](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 failed(QStringLiteral("xdg-open を起動できません (xdg-utils "
                                                       "パッケージがインストールされていません)"));
                         });
        process->start();
    }

    void ShowHelp(QWidget* owner, const QRect& keepFree, const QString& helpFile) override {
        if (!help_)
            help_ = new HelpWindow(owner);
        help_->ShowFile(helpFile, DataDir(), keepFree);
    }

    void QuitHelp() override {
        if (help_)
            help_->close();
    }

    using Platform::BringToFront;
    void BringToFront(QWidget* window, const Launch& launch) override {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        launch::Activate(window, launch);
    }

    void FirstFrameShown() override {
        holdingSounds_ = false;
        sound_.Prepare();
        // The start's sound, a little after the frame it belongs to: not heard as late.
        if (std::optional<HeldSound> held = std::exchange(held_, std::nullopt)) {
            OpenDevice(std::move(held->wave));
            if (held->play)
                sound_.Play();
        }
    }

    QString DataDir() override { return layout::DataDir(); }

    QString ResourceDir() override { return layout::ResourceDir(); }

    QString DocumentDir() override { return layout::DocumentDir(); }

private:
    void OpenDevice(sound::Wave wave) {
        try {
            sound_.Open(wave.format, std::move(wave.samples));
        } catch (const sound::DeviceError& e) {
            throw SoundUnavailable(e.what());
        }
    }

    struct HeldSound {
        sound::Wave wave;
        bool play;
    };

    QString lastChosen_;
    bool holdingSounds_;
    std::optional<HeldSound> held_;
    sound::Player sound_;
    QPointer<HelpWindow> help_;
};

} // namespace

std::unique_ptr<Platform> CreateQtPlatform(bool holdSoundsUntilFirstFrame) {
    return std::make_unique<QtPlatform>(holdSoundsUntilFirstFrame);
}

} // namespace platform
