// The real platform: Qt message boxes, file dialog, sound, shell and help.
#include "platform/HelpWindow.h"
#include "platform/Platform.h"
#include "platform/SmallFile.h"
#include "platform/Sound.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

namespace platform {
namespace {

// Message texts carry CR LF; Qt wants plain line feeds.
QString Lines(const QString& text) {
    QString lines = text;
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return lines;
}

struct Wave {
    sound::Format format;
    std::vector<std::uint8_t> samples;
};

quint32 Le32(const char* p) {
    quint32 v;
    std::memcpy(&v, p, 4);
    return v;
}
quint16 Le16(const char* p) {
    quint16 v;
    std::memcpy(&v, p, 2);
    return v;
}

// A PCM RIFF/WAVE file, or nothing when it is not one we can play.
std::optional<Wave> ParseWave(const QByteArray& file) {
    const char* data = file.constData();
    const qsizetype size = file.size();
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return std::nullopt;
    Wave wave;
    bool haveFormat = false;
    for (qsizetype at = 12; at + 8 <= size;) {
        const quint32 length = Le32(data + at + 4);
        const qsizetype body = at + 8;
        if (length > static_cast<quint64>(size - body))
            return std::nullopt;
        if (std::memcmp(data + at, "fmt ", 4) == 0 && length >= 16) {
            const quint16 tag = Le16(data + body);
            const quint16 channels = Le16(data + body + 2);
            const quint32 rate = Le32(data + body + 4);
            const quint16 bits = Le16(data + body + 14);
            if (tag != 1 || channels < 1 || channels > 2 || rate < 8000 || rate > 192000)
                return std::nullopt;
            if (bits != 8 && bits != 16)
                return std::nullopt;
            wave.format = {bits, channels, rate};
            haveFormat = true;
        } else if (std::memcmp(data + at, "data", 4) == 0 && haveFormat) {
            const auto* samples = reinterpret_cast<const std::uint8_t*>(data + body);
            wave.samples.assign(samples, samples + length);
            return wave;
        }
        at = body + length + (length & 1);
    }
    return std::nullopt;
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

class QtPlatform final : public Platform {
public:
    void ShowMessage(QWidget* owner, const QString& text, QPoint topLeft) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Papyrell"), Lines(text),
                        QMessageBox::NoButton, owner);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.move(topLeft);
        box.exec();
    }

    void ShowMessageCentered(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Papyrell"), Lines(text),
                        QMessageBox::NoButton, owner);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.adjustSize();
        if (const QScreen* screen = box.screen())
            box.move(screen->geometry().center() - box.rect().center());
        box.exec();
    }

    Answer Confirm(QWidget* owner, const QString& text, QPoint topLeft) override {
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), Lines(text),
                        QMessageBox::NoButton, owner);
        QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(cancel);
        box.move(topLeft);
        box.exec();
        return box.clickedButton() == ok ? Answer::Ok : Answer::Cancel;
    }

    void ShowError(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Papyrell"), Lines(text),
                        QMessageBox::NoButton, owner);
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
    }

    QString ChooseFile(QWidget* owner, const QString& initialDir) override {
        QFileDialog dialog(owner);
        dialog.setFileMode(QFileDialog::ExistingFile);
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
                              const QStringList& filters) override {
        QFileDialog dialog(owner, title);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        dialog.selectFile(proposedPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return {dialog.selectedFiles().constFirst(),
                std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())))};
    }

    int Choose(QWidget* owner, const QString& text, const QStringList& buttons,
               QPoint topLeft) override {
        QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), Lines(text),
                        QMessageBox::NoButton, owner);
        QList<QPushButton*> pushed;
        for (const QString& button : buttons)
            pushed << box.addButton(button, QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
        if (!pushed.isEmpty())
            box.setDefaultButton(pushed.constFirst());
        box.setEscapeButton(cancel);
        box.move(topLeft);
        box.exec();
        return static_cast<int>(pushed.indexOf(box.clickedButton()));
    }

    std::unique_ptr<Busy> StartBusy(QWidget* owner, const QString& text) override {
        return std::make_unique<BusyBox>(owner, text);
    }

    void OpenSound(const QString& path) override {
        // A new open stops what still plays.
        sound_.Close();
        QString reason;
        const std::optional<QByteArray> bytes = ReadSmallFile(path, reason);
        if (!bytes)
            throw std::runtime_error(QStringLiteral("サウンドファイル %1 を開けません: %2")
                                         .arg(path, reason)
                                         .toStdString());
        auto wave = ParseWave(*bytes);
        if (!wave)
            throw std::runtime_error(QStringLiteral("サウンドファイル %1 は再生できない形式です.")
                                         .arg(path)
                                         .toStdString());
        try {
            sound_.Open(wave->format, std::move(wave->samples));
        } catch (const sound::DeviceError& e) {
            throw std::runtime_error(std::string("サウンドデバイスを開けません: ") + e.what() +
                                     ".");
        }
    }

    void PlaySound() override { sound_.Play(); }

    void ShellOpen(QWidget* owner, const QString& path, std::function<void()> failed) override {
        // Not the window's child: the desktop may keep xdg-open running as long as the
        // document is open, and closing the program must not end it.
        auto* process = new QProcess;
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->setProgram(QStringLiteral("xdg-open"));
        // A name starting with "-" would be read as an option.
        process->setArguments({path.startsWith(u'-') ? QStringLiteral("./") + path : path});
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process,
                         [process](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 process->deleteLater();
                         });
        // Reported only while the window is there to show it.
        QObject::connect(process, &QProcess::finished, owner,
                         [failed](int code, QProcess::ExitStatus status) {
                             if (status != QProcess::NormalExit || code != 0)
                                 failed();
                         });
        QObject::connect(process, &QProcess::errorOccurred, owner,
                         [failed](QProcess::ProcessError error) {
                             if (error == QProcess::FailedToStart)
                                 failed();
                         });
        process->start();
    }

    void ShowHelp(QWidget* owner, const QString& helpFile) override {
        if (!help_)
            help_ = new HelpWindow(owner);
        help_->ShowFile(helpFile);
    }

    void QuitHelp() override {
        if (help_)
            help_->close();
    }

    void BringToFront(QWidget* window) override {
        if (window->isMinimized())
            window->showNormal();
        window->raise();
        window->activateWindow();
    }

    QString DataDir() override {
        if (!SystemLayout())
            return QCoreApplication::applicationDirPath();
        // A relative XDG_DATA_HOME is invalid and must be ignored.
        QString base = qEnvironmentVariable("XDG_DATA_HOME");
        if (!base.startsWith(QLatin1Char('/')))
            base = QDir::homePath() + QStringLiteral("/.local/share");
        const QString dir = QDir::cleanPath(base + QStringLiteral("/papyrell"));
        // When it cannot be made, the start-up reports it on Config.pwk.
        QDir().mkpath(base);
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
        return dir;
    }

    QString ResourceDir() override {
        return SystemLayout() ? SystemResourceDir() : QCoreApplication::applicationDirPath();
    }

private:
    // Installed as bin/papyrell beside share/papyrell; anything else is a portable folder.
    static QString SystemResourceDir() {
        return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                               QStringLiteral("/../share/papyrell"));
    }
    static bool SystemLayout() {
        return QFileInfo(QCoreApplication::applicationDirPath()).fileName() ==
                   QLatin1String("bin") &&
               QFileInfo(SystemResourceDir()).isDir();
    }

    QString lastChosen_;
    sound::Player sound_;
    QPointer<HelpWindow> help_;
};

} // namespace

std::unique_ptr<Platform> CreateQtPlatform() { return std::make_unique<QtPlatform>(); }

} // namespace platform
