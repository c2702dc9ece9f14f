// Qt's own file dialog, where the desktop offers none: drawn in the forms' proportional
// face, with columns that show each size, type and date whole.
#include "platform/Platform.h"
#include "platform/Translation.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QFontInfo>
#include <QHeaderView>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeView>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

namespace fs = std::filesystem;

// What of the visible rows' texts does not fit its column, "" when all do.
QString Cut(const QTreeView& tree) {
    const QAbstractItemModel* model = tree.model();
    const QHeaderView* header = tree.header();
    QString cut;
    for (int row = 0; row < model->rowCount(tree.rootIndex()); ++row)
        for (int column = 1; column < header->count(); ++column) {
            const QString text = model->index(row, column, tree.rootIndex()).data().toString();
            // The cell's margins take a few pixels of the section.
            if (header->sectionSize(column) < tree.fontMetrics().horizontalAdvance(text) + 6)
                cut += text + QStringLiteral(" | ");
        }
    return cut;
}

TEST(FileDialog, ShowsSizesTypesAndDatesWholeInTheFormsFace) {
    char pattern[] = "/tmp/papyrell-dialog-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "報告書.txt") << std::string(210, 'x');
    std::ofstream(dir / "議事録の写し.pdf") << std::string(123456, 'x');
    // A type whose name is longer than the column Qt starts with.
    std::ofstream(dir / "発表資料.pptx") << std::string(1234, 'x');
    // The widest size Qt writes: just under a MiB.
    std::ofstream(dir / "写真.png").close();
    fs::resize_file(dir / "写真.png", 1048570);
    fs::create_directory(dir / "資料");

    // In the program's language: Japanese sizes and types are the longer ones.
    const auto translation = platform::InstallQtTranslation();
    ASSERT_NE(translation, nullptr);
    const auto platform = platform::CreateQtPlatform();
    QWidget owner;
    owner.show();
    bool looked = false;
    QString cut = QStringLiteral("(not looked at)");
    QString family;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || looked)
            return;
        looked = true;
        auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(tree, nullptr) << "not Qt's own dialog";
        family = QFontInfo(tree->font()).family();
        // Qt starts the columns at widths of its own, or as a dialog of an earlier run
        // left them; start them narrow.
        for (int column = 1; column < tree->header()->count(); ++column)
            tree->header()->resizeSection(column, 12);
        // The folder is read in the background; the columns follow the rows that come.
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            if (tree->model()->rowCount(tree->rootIndex()) == 5 && (cut = Cut(*tree)).isEmpty())
                break;
        }
        dialog->reject();
    });
    poll.start(10);
    EXPECT_EQ(platform->ChooseFile(&owner, QString::fromStdString(dir.string())), QString());
    EXPECT_TRUE(looked);
    EXPECT_EQ(cut, QString()) << "cut short";
    EXPECT_EQ(family, QStringLiteral("IPAPGothic"));
    fs::remove_all(dir);
}

} // namespace
