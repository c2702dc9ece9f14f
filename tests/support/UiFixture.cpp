#include "tests/support/UiFixture.h"

#include "platform/Placement.h"

#include <QAbstractButton>
#include <QAction>
#include <QContextMenuEvent>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace uitest {

std::string Sjis(const char* utf8) {
    auto encoded = codec::Encode(QString::fromUtf8(utf8));
    if (!encoded)
        throw std::runtime_error(std::string("not code page 932: ") + utf8);
    return *encoded;
}

void UiTest::SetUp() {
    char pattern[] = "/tmp/papyrell-ui-XXXXXX";
    const char* made = mkdtemp(pattern);
    ASSERT_NE(made, nullptr);
    dir = made;
    platform.executableDir = QString::fromStdString(dir);
}

void UiTest::TearDown() {
    main.reset();
    std::error_code ignored;
    // Tests may leave read-only files and folders behind.
    // chmod follows links: a link to a device must not change the device.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ignored))
        if (!entry.is_symlink())
            chmod(entry.path().c_str(), 0755);
    chmod(dir.c_str(), 0755);
    std::filesystem::remove_all(dir, ignored);
}

std::string UiTest::PathOf(const std::string& name) const { return dir + "/" + name; }

store::TDocList UiTest::ListOf(const std::vector<Reg>& regs) {
    store::TDocList list{};
    for (std::size_t i = 0; i < regs.size(); ++i)
        store::FillDocSlot(list, static_cast<int>(i), static_cast<std::int32_t>(i + 1),
                           Sjis(regs[i].fileName.c_str()), Sjis(regs[i].folder.c_str()),
                           Sjis(regs[i].docType.c_str()), Sjis(regs[i].memo.c_str()));
    return list;
}

std::string UiTest::Image(const std::vector<Reg>& regs) {
    const store::TDocList list = ListOf(regs);
    return std::string(reinterpret_cast<const char*>(&list), sizeof list);
}

void UiTest::WriteList(const std::string& name, const std::vector<Reg>& regs) {
    WriteFile(name, Image(regs));
}

void UiTest::WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << name;
}

std::string UiTest::ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool UiTest::Exists(const std::string& name) const {
    struct stat st {};
    return lstat(PathOf(name).c_str(), &st) == 0;
}

void UiTest::PutShutter() { WriteFile("Shutter.wav", "RIFF-test-sound"); }

TfrmMain& UiTest::Start(bool show) {
    main = std::make_unique<TfrmMain>(platform);
    main->RunGuarded(&TfrmMain::FormCreate);
    if (show) {
        main->show();
        // A compositor shows a window only after it has answered the program.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        QApplication::processEvents();
        // A window manager frames it a moment later, and the program corrects its place
        // then: a test that moves it first would race both.
        if (!CompositorPlacesWindows())
            SettledFrame(*main);
    }
    return *main;
}

bool UiTest::Activate() {
    // On X the window becomes active only when the server's focus event comes back. Qt's
    // wayland plugin cannot ask for the focus and qWaitForWindowActive does not wait
    // there: the compositor gives the focus to a new window of its own accord, and the
    // application takes it over one round trip later (isActiveWindow() is true before).
    main->activateWindow();
    return QTest::qWaitFor([this] { return QApplication::activeWindow() == main.get(); });
}

void UiTest::Trigger(const char* actionName) {
    auto* action = Find<QAction>(actionName);
    ASSERT_NE(action, nullptr);
    action->trigger();
}

void UiTest::FillEntry(const Reg& reg) {
    Find<QLineEdit>("edtDocFilename")->setText(QString::fromStdString(reg.fileName));
    Find<QLineEdit>("edtDocFolder")->setText(QString::fromStdString(reg.folder));
    Find<QComboBox>("cmbDocType")->setEditText(QString::fromStdString(reg.docType));
    Find<QLineEdit>("edtDocMemo")->setText(QString::fromStdString(reg.memo));
}

QString UiTest::Total() const {
    auto* panel = main->findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"));
    return panel ? panel->text() : QString();
}

UiTest::ModalRun UiTest::RunModal(const std::function<void()>& command,
                                  const std::function<void(QDialog*)>& answer, LeftOpen leftOpen) {
    ModalRun run;
    // A zero-delay timer fires inside the dialog's own event loop, once it is shown.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        run.shown = true;
        QObject::connect(dialog, &QDialog::finished, [&run](int code) { run.result = code; });
        if (!answer) {
            ADD_FAILURE() << "a dialog was shown: " << dialog->objectName().toStdString();
            dialog->reject();
            return;
        }
        answer(dialog);
        if (!dialog->isVisible())
            return;
        if (leftOpen == LeftOpen::Cancels) {
            dialog->reject();
        } else {
            ADD_FAILURE() << "the dialog is still open";
            dialog->done(0);
        }
    });
    poll.start();
    command();
    // A dialog opened without a modal loop of its own shows up only now.
    if (!answer)
        QApplication::processEvents();
    poll.stop();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    if (main) {
        EXPECT_TRUE(main->findChildren<QDialog*>().isEmpty()) << "the dialog was not released";
    }
    return run;
}

UiTest::ModalRun UiTest::RunModal(const char* actionName,
                                  const std::function<void(QDialog*)>& answer, LeftOpen leftOpen) {
    return RunModal([&] { Trigger(actionName); }, answer, leftOpen);
}

} // namespace uitest

namespace uitest {

QStringList EntryPanel(const TfrmMain& main) {
    return {uitest::FindIn<QLineEdit>(main, "edtDocNo")->text(),
            uitest::FindIn<QLineEdit>(main, "edtDocFilename")->text(),
            uitest::FindIn<QLineEdit>(main, "edtDocFolder")->text(),
            uitest::FindIn<QComboBox>(main, "cmbDocType")->currentText(),
            uitest::FindIn<QLineEdit>(main, "edtDocMemo")->text()};
}

QStringList EntryPanel(int number, const Reg& reg) {
    return {QString::number(number), QString::fromStdString(reg.fileName),
            QString::fromStdString(reg.folder), QString::fromStdString(reg.docType),
            QString::fromStdString(reg.memo)};
}

void ForgetRecords(platform::TestPlatform& platform) {
    platform.messages.clear();
    platform.soundOpens.clear();
    platform.soundPlays = 0;
    platform.fileDialogFolders.clear();
    platform.broughtToFront = 0;
    platform.launches.clear();
}

std::vector<Reg> Regs(int count) {
    std::vector<Reg> regs;
    for (int k = 1; k <= count; ++k)
        regs.push_back({"資料" + std::to_string(k) + ".doc", "/文書/" + std::to_string(k), "報告",
                        "説明" + std::to_string(k)});
    return regs;
}

void Click(QDialog* dialog, const char* button) {
    if (auto* found = FindIn<QAbstractButton>(*dialog, button))
        QTest::mouseClick(found, Qt::LeftButton);
}

std::function<void(QDialog*)> SaveUnder(const char* name) {
    return [name](QDialog* dialog) {
        auto* edit = FindIn<QLineEdit>(*dialog, "edtSaveAs");
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, QString::fromUtf8(name));
        Click(dialog, "btnSaveOK");
    };
}

bool CompositorPlacesWindows() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void ExpectOpensOver(const QWidget& window, const QWidget& owner,
                     const std::function<QPoint(QSize frame)>& topLeft) {
    ASSERT_NE(window.windowHandle(), nullptr) << "not shown";
    EXPECT_EQ(window.windowHandle()->transientParent(), owner.windowHandle())
        << "not kept over its owner";
    if (CompositorPlacesWindows())
        return;
    // A window manager frames the window a moment after it is mapped, and the program
    // corrects the place once then.
    const auto placed = [&] {
        return platform::placement::Frame(window).topLeft() ==
               topLeft(platform::placement::Frame(window).size());
    };
    (void)QTest::qWaitFor(placed, 2000);
    const QRect frame = platform::placement::Frame(window);
    EXPECT_EQ(frame.topLeft(), topLeft(frame.size()))
        << "frame " << frame.width() << "x" << frame.height() << " of owner's at "
        << platform::placement::Frame(owner).x() << "," << platform::placement::Frame(owner).y();
    const QRect area = window.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " "
                                      << frame.width() << "x" << frame.height();
}

void ExpectOpensOver(const QWidget& window, const QWidget& owner, QPoint topLeft) {
    ExpectOpensOver(window, owner, [topLeft](QSize) { return topLeft; });
}

QRect SettledFrame(const QWidget& window, std::optional<QPoint> expected) {
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        // Framed, and the program's one correction of the place made.
        (void)QTest::qWaitFor(
            [&] {
                return platform::placement::Frame(window) != window.geometry() &&
                       !window.findChild<QObject*>(QStringLiteral("placementFrameWatch"),
                                                   Qt::FindDirectChildrenOnly);
            },
            2000);
    if (expected)
        (void)QTest::qWaitFor(
            [&] { return platform::placement::Frame(window).topLeft() == *expected; }, 1000);
    // The program's correction, if any, follows the frame's extents at once.
    QApplication::processEvents();
    return platform::placement::Frame(window);
}

QRect MoveFrame(QWidget& window, QPoint topLeft) {
    window.move(topLeft);
    QApplication::processEvents();
    if (CompositorPlacesWindows())
        return platform::placement::Frame(window);
    QRect frame = SettledFrame(window, topLeft);
    // Openbox now and then takes the move of a mapped window for its inner area's place,
    // when Qt asked by a frame it had not yet measured again; asked once more, it lands.
    if (frame.topLeft() != topLeft) {
        window.move(topLeft);
        frame = SettledFrame(window, topLeft);
    }
    return frame;
}

void ExpectClearOfTheRows(const QWidget& window, const QWidget& main) {
    if (CompositorPlacesWindows())
        return;
    const QRect frame = SettledFrame(window);
    const QRect owner = SettledFrame(main);
    const QRect area = main.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame " << frame.x() << "," << frame.y() << " "
                                      << frame.width() << "x" << frame.height();
    const auto* scroller = main.findChild<QScrollArea*>(QStringLiteral("sbxDocList"));
    ASSERT_NE(scroller, nullptr);
    const QWidget* viewport = scroller->viewport();
    const QRect rows(viewport->mapToGlobal(QPoint(0, 0)), viewport->size());
    const bool room = area.right() - owner.right() >= frame.width() ||
                      owner.left() - area.left() >= frame.width() ||
                      area.bottom() - owner.bottom() >= frame.height() ||
                      owner.top() - area.top() >= frame.height();
    if (room) {
        EXPECT_FALSE(frame.intersects(rows))
            << "frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
            << frame.height() << " over the rows at " << rows.x() << "," << rows.y() << " "
            << rows.width() << "x" << rows.height();
    }
}

// A menu run modally (an edit field's own) is closed from a timer.
QString MenuShownBy(QWidget* control) {
    QString shown;
    const auto closePopup = [&shown] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            shown =
                popup->objectName().isEmpty() ? QStringLiteral("(unnamed)") : popup->objectName();
            popup->close();
        }
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, closePopup);
    guard.start(0);
    const QPoint at = control->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, control->mapToGlobal(at));
    QApplication::sendEvent(control, &event);
    closePopup();
    return shown;
}

} // namespace uitest
