// The rows view: building and refreshing the rows, the colour-only selection, opening
// a registered document, and the two sizes of the list area.
#include "tests/support/Messages.h"
#include "tests/support/UiFixture.h"

#include "platform/Platform.h"
#include "store/DocList.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// Readable failure output.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using platform::TestPlatform;
using uitest::MenuShownBy;
using uitest::Reg;

// Test data is held as UTF-8 byte strings while the widgets give QString, so expected values pass
// through here before they are compared.
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// What the entry panel shows.
struct Entry {
    // The order is that of the strings EntryPanel returns, which EntryOf takes by index and
    // EntryFor repeats. Reordering the members without both would compare, say, a folder with a
    // document type.
    QString number, fileName, folder, docType, memo;
    bool operator==(const Entry&) const = default;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of Entry;
// elsewhere a failed comparison would print raw bytes.
void PrintTo(const Entry& e, std::ostream* out) {
    *out << "{" << e.number.toStdString() << ", " << e.fileName.toStdString() << ", "
         << e.folder.toStdString() << ", " << e.docType.toStdString() << ", "
         << e.memo.toStdString() << "}";
}

// The result is a copy of the texts, so a test can take it before an action and compare it
// afterwards to see whether the panel was touched.
Entry EntryOf(const TfrmMain& main) {
    const QStringList panel = uitest::EntryPanel(main);
    return {panel[0], panel[1], panel[2], panel[3], panel[4]};
}

// The rows whose panel shows the selection colour.
std::vector<int> Marked(const TfrmMain& main) {
    // The mark is read from the palette of each panel, not from a selected index, so two rows
    // marked at once would both be returned. The indices are 0-based and ascending, which lets
    // tests compare with a literal such as {2}.
    std::vector<int> rows;
    for (int i = 0; i < main.FRowCount; ++i)
        if (main.RowPanels[i]->palette().color(QPalette::Window) == TfrmMain::SelectedColor)
            rows.push_back(i);
    return rows;
}

// Counts the frames really present in the scroll contents, independently of FRowCount and
// RowPanels. A panel dropped from the arrays but not deleted would therefore still be counted.
// Only direct children count, so nothing nested inside a row adds to the number.
int RowPanelsShown(const TfrmMain& main) {
    return static_cast<int>(uitest::FindIn<QWidget>(main, "sbxDocListContents")
                                ->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)
                                .size());
}

// The list shows its end: the last row at the bottom when the rows do not fit.
void ExpectScrolledToEnd(const TfrmMain& main, int rows) {
    // Rows are 25 pixels high. With 25 rows the contents measure 625, so a viewport of 300 would
    // leave 325 to scroll; with 3 rows the difference is negative and the maximum must be 0.
    const QScrollBar* bar = uitest::FindIn<QScrollArea>(main, "sbxDocList")->verticalScrollBar();
    EXPECT_EQ(
        bar->maximum(),
        std::max(0, rows * 25 -
                        uitest::FindIn<QScrollArea>(main, "sbxDocList")->viewport()->height()));
    // The range alone says nothing of the position; this shows that the bar was really moved to
    // the end.
    EXPECT_EQ(bar->value(), bar->maximum());
}

// A point in the panel between the number and the file-name field.
const QPoint kGap(47, 12);

class RowsTest : public uitest::UiTest {
protected:
    // Registration i (1-based), its document in the test folder.
    Reg RegNo(int i) const {
        // The same i gives the same texts each time, so expectations can be rebuilt from the
        // number alone. RegNo(3) is 文書3.txt with type 種類3 and memo 説明 3.
        return {"文書" + std::to_string(i) + ".txt", dir, "種類" + std::to_string(i),
                "説明 " + std::to_string(i)};
    }
    // Registration i lands at index i - 1, so row 2 of the view belongs to RegNo(3). The tests
    // count rows from 0 and registrations from 1 throughout.
    std::vector<Reg> Regs(int count) const {
        std::vector<Reg> regs;
        for (int i = 1; i <= count; ++i)
            regs.push_back(RegNo(i));
        return regs;
    }
    // Takes the registration number, not the row: after a click on row 2 the panel is compared
    // with EntryFor(3).
    Entry EntryFor(int i) const {
        const Reg reg = RegNo(i);
        return {QString::number(i), U(reg.fileName), U(reg.folder), U(reg.docType), U(reg.memo)};
    }
    // Joins with one slash, which suits the test folder; a document in the root folder gets two,
    // as its own test shows.
    QString DocPath(int i) const { return U(dir + "/" + RegNo(i).fileName); }
    // Loading a list needs no documents on disk, so only tests that open one call this. Without it
    // a double-click would end in the question about a missing file.
    void CreateDocs(int count) {
        for (int i = 1; i <= count; ++i)
            WriteFile(RegNo(i).fileName, "document");
    }

    // A list of count registrations loaded at start, the messages of start-up forgotten.
    void StartWith(int count) {
        // The files have to be in place before Start, which loads the list. The ASSERT leaves only
        // this helper when it fails, not the calling test, and the messages are then not cleared.
        // Tests about sounds take their own starting count after this call.
        PutShutter();
        WriteList("資料.pwl", Regs(count));
        Start();
        ASSERT_EQ(main->FRowCount, count);
        ClearMessages();
    }
    // Writes the memory image of the list as the file, which allows slot contents that Regs cannot
    // produce, such as a document number of -5. The row count is not checked here, so callers that
    // index the rows should assert it first.
    void StartWithList(const store::TDocList& list) {
        PutShutter();
        WriteFile("資料.pwl", std::string(reinterpret_cast<const char*>(&list), sizeof list));
        Start();
        ClearMessages();
    }

    // The point (10, 10) lies inside each row field, the smallest being 40 by 20 pixels.
    void Click(QWidget* field) { QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(10, 10)); }
    // What a window system delivers for a double-click: the second press comes as the
    // double-click event.
    void DoubleClick(QWidget* widget, QPoint at) {
        // The first click is a complete one and has its usual effect: on a field it already
        // selects the row, on the panel it does nothing. The last release ends the second press,
        // so that a following call does not start with a button held down.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseDClick(widget, Qt::LeftButton, {}, at);
        QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
    }

    // The count is cumulative, so tests compare it with a value taken before the action.
    std::size_t Sounds() const { return platform.soundOpens.size(); }
};

// ------------------------------------------------------------------ building

TEST_F(RowsTest, OneRowPerRegistrationLaidOutUnderTheHeadings) {
    // Start runs anew for each count, so widgets must be looked up again after it. The counts
    // stand for an empty list, one that fits and one that has to scroll.
    PutShutter();
    for (const int count : {0, 3, 25}) {
        SCOPED_TRACE(count);
        WriteList("資料.pwl", Regs(count));
        Start();
        // These are ASSERTs because the loop below indexes the arrays by row; a short array would
        // otherwise be read past its end.
        ASSERT_EQ(main->FRowCount, count);
        ASSERT_EQ(main->RowPanels.size(), count);
        for (const auto* edits :
             {&main->RowNoEdits, &main->RowFilenameEdits, &main->RowTypeEdits, &main->RowMemoEdits})
            ASSERT_EQ(edits->size(), count);
        EXPECT_EQ(RowPanelsShown(*main), count);
        // The contents are exactly as high as their rows: 0 for an empty list, 625 for 25 rows.
        EXPECT_EQ(Find<QWidget>("sbxDocListContents")->height(), count * 25);
        for (int i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            QFrame* panel = main->RowPanels[i];
            EXPECT_EQ(panel->parentWidget(), Find<QWidget>("sbxDocListContents"));
            // Rows follow each other without a space between them, so row 24 starts at y = 600.
            EXPECT_EQ(panel->geometry(), QRect(0, i * 25, 606, 25));
            EXPECT_TRUE(panel->isVisible());
            // Neither the panel nor its fields accept focus, so clicking a row leaves the keyboard
            // focus where it was.
            EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
            const Reg reg = RegNo(i + 1);
            // The lefts and widths leave strips where the panel itself is hit: x 45 to 49, 225 to
            // 229, 330 to 334, and from 580 to the right edge. The double-click tests and the
            // colour check aim at these strips, so a change of layout has to be carried over to
            // their points.
            const struct {
                QLineEdit* field;
                int left, width;
                QString text;
            } fields[] = {
                {main->RowNoEdits[i], 5, 40, QString::number(i + 1)},
                {main->RowFilenameEdits[i], 50, 175, U(reg.fileName)},
                {main->RowTypeEdits[i], 230, 100, U(reg.docType)},
                {main->RowMemoEdits[i], 335, 245, U(reg.memo)},
            };
            for (const auto& f : fields) {
                EXPECT_EQ(f.field->parentWidget(), panel);
                // With y = 2 and a height of 20 in a row of 25, the panel is also reachable 2
                // pixels above and 3 pixels below the fields.
                EXPECT_EQ(f.field->geometry(), QRect(f.left, 2, f.width, 20));
                EXPECT_EQ(f.field->text(), f.text);
                EXPECT_TRUE(f.field->isReadOnly());
                EXPECT_EQ(f.field->focusPolicy(), Qt::NoFocus);
                EXPECT_EQ(f.field->font().pointSize(), 10);
                EXPECT_EQ(f.field->cursor().shape(), Qt::ArrowCursor);
                EXPECT_FALSE(f.field->testAttribute(Qt::WA_InputMethodEnabled));
            }
            // Only the four fields; the folder is nowhere in the row.
            EXPECT_EQ(panel->findChildren<QWidget*>().size(), 4);
            for (const QLineEdit* field : panel->findChildren<QLineEdit*>())
                EXPECT_FALSE(field->text().contains(U(dir)));
        }
        // Loading selects nothing, although the entry panel does show the last registration at
        // that point.
        EXPECT_TRUE(Marked(*main).empty());
        ExpectScrolledToEnd(*main, count);
        // Without this the scroll check could pass with maximum and value both 0, and the case of
        // rows that do not fit would go untested.
        if (count == 25) {
            EXPECT_GT(Find<QScrollArea>("sbxDocList")->verticalScrollBar()->maximum(), 0);
        }
    }
}

// ------------------------------------------------------------------ refreshing

TEST_F(RowsTest, RefreshOfAnEmptiedListRemovesEveryRow) {
    StartWith(3);
    const Entry shown = EntryOf(*main);
    // QPointer turns null when its widget is destroyed; a plain pointer would dangle and could not
    // show whether the old row is gone.
    QList<QPointer<QWidget>> old;
    for (QFrame* panel : main->RowPanels)
        old << panel;
    // This empties the slots in memory only. The rows and the count are expected to follow with
    // the refresh.
    store::ClearDocSlots(main->State.DocList, 3);
    // Here the refresh is started by the button; the next tests use the menu command.
    QTest::mouseClick(Find<QPushButton>("btnUpdateDisplay"), Qt::LeftButton);
    for (const auto& panel : old)
        EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(RowPanelsShown(*main), 0);
    EXPECT_EQ(main->FRowCount, 0);
    EXPECT_EQ(main->State.DocCount, 0);
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 0"));
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
    // The panel keeps the entry of a registration that no longer exists; a refresh does not clear
    // it.
    EXPECT_EQ(EntryOf(*main), shown);
    EXPECT_TRUE(platform.messages.empty());
}

// Row 1 is selected first so that the panel shows registration 2. That is neither the last one at
// start-up (3) nor the last after the addition (4), so a refresh that filled the panel again would
// be noticed.
TEST_F(RowsTest, RefreshAfterAChangeRebuildsUnselectedAndKeepsViewAndPanel) {
    StartWith(3);
    Click(main->RowTypeEdits[1]);
    ASSERT_EQ(Marked(*main), std::vector<int>{1});
    Trigger("ViewLargeSize1");
    const Entry shown = EntryOf(*main);
    const std::size_t sounds = Sounds();
    QList<QPointer<QWidget>> old;
    for (QFrame* panel : main->RowPanels)
        old << panel;

    const Reg added{"追加.txt", "/home/追加", "追加種類", "追加説明"};
    // Slot 3 is counted from 0 and number 4 from 1. The slots hold their texts in code page 932,
    // hence the conversion of each UTF-8 text.
    store::FillDocSlot(main->State.DocList, 3, 4, uitest::Sjis(added.fileName.c_str()),
                       uitest::Sjis(added.folder.c_str()), uitest::Sjis(added.docType.c_str()),
                       uitest::Sjis(added.memo.c_str()));
    Trigger("DataListRefresh1");

    for (const auto& panel : old)
        EXPECT_TRUE(panel.isNull());
    EXPECT_EQ(main->FRowCount, 4);
    EXPECT_EQ(RowPanelsShown(*main), 4);
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 4"));
    EXPECT_EQ(main->RowFilenameEdits[3]->text(), U(added.fileName));
    EXPECT_EQ(main->RowNoEdits[3]->text(), QStringLiteral("4"));
    // The selection is nothing but the colour of a panel, and the coloured panel has been replaced
    // by a new one.
    EXPECT_TRUE(Marked(*main).empty());
    EXPECT_EQ(EntryOf(*main), shown);
    EXPECT_EQ(Sounds(), sounds);
    // This is the geometry of the large size: rebuilding must not fall back to the normal one.
    EXPECT_EQ(Find<QFrame>("pnlDocList")->geometry(), QRect(1, 29, 628, 501));
    EXPECT_TRUE(Find<QAction>("ViewLargeSize1")->isChecked());
    ExpectScrolledToEnd(*main, 4);
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
}

// The refresh runs to its end within Trigger, so the state in the middle can only be seen from
// inside it. The destroyed signal of the old controls serves as the probe: the first one to fire
// records what the shield looked like then.
TEST_F(RowsTest, ShieldCoversTheListBeforeTheFirstRowGoes) {
    StartWith(3);
    QLabel* caption = Find<QLabel>("lblShield");
    QFrame* shield = Find<QFrame>("pnlShield");
    ASSERT_FALSE(shield->isVisible());
    // Above the scroll box and over its inside.
    const QObjectList& stack = Find<QFrame>("pnlDocList")->children();
    // Siblings are stacked in the order of the child list, the later above the earlier, so a
    // higher index means the shield is drawn over the scroll box.
    EXPECT_GT(stack.indexOf(shield), stack.indexOf(Find<QScrollArea>("sbxDocList")));
    EXPECT_TRUE(Find<QScrollArea>("sbxDocList")->geometry().contains(shield->geometry()));

    struct PaintCounter : QObject {
        int paints = 0;
        // Returning false passes the event on, so the shield is still painted while its paints are
        // counted.
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                ++paints;
            return false;
        }
    } counter;
    shield->installEventFilter(&counter);

    bool seen = false, visible = false;
    int paintsBefore = 0;
    QString text;
    // Runs for each control that is destroyed but records only at the first, so the order in which
    // a row's controls are deleted does not matter. It captures locals by reference, so the
    // controls have to be gone before this test returns.
    const auto first = [&] {
        if (seen)
            return;
        seen = true;
        visible = shield->isVisible();
        paintsBefore = counter.paints;
        text = caption->text();
    };
    // Panels and fields are all watched, 15 controls for 3 rows, since deletion could begin with
    // either.
    for (int i = 0; i < main->FRowCount; ++i)
        for (QObject* control : std::initializer_list<QObject*>{
                 main->RowPanels[i], main->RowNoEdits[i], main->RowFilenameEdits[i],
                 main->RowTypeEdits[i], main->RowMemoEdits[i]})
            QObject::connect(control, &QObject::destroyed, first);

    Trigger("DataListRefresh1");
    shield->removeEventFilter(&counter);
    // If no old control had been destroyed, the values below would still be their initial ones and
    // say nothing about the shield.
    ASSERT_TRUE(seen);
    EXPECT_TRUE(visible);
    // A widget can be visible to Qt and not yet be drawn. At least one paint before the first
    // deletion means the shield had really reached the screen by then.
    EXPECT_GT(paintsBefore, 0);
    EXPECT_EQ(text, QStringLiteral("更新中・・・"));
    EXPECT_FALSE(shield->isVisible());
    EXPECT_EQ(main->FRowCount, 3);
}

// ------------------------------------------------------------------ selecting

TEST_F(RowsTest, ClickMarksOnlyThatRowAndShowsItWithTheSound) {
    // After loading, the panel shows the last registration, here number 5, so clicks on rows 2 and
    // 0 both have to change it.
    StartWith(5);
    ASSERT_EQ(EntryOf(*main), EntryFor(5));
    const std::size_t sounds = Sounds();
    const int plays = platform.soundPlays;

    Click(main->RowTypeEdits[2]);
    EXPECT_EQ(Marked(*main), std::vector<int>{2});
    EXPECT_EQ(EntryOf(*main), EntryFor(3));
    // An ASSERT, because the next line takes the last element and needs one to exist.
    ASSERT_EQ(Sounds(), sounds + 1);
    EXPECT_EQ(platform.soundOpens.back(), U(PathOf("Shutter.wav")));
    EXPECT_EQ(platform.soundPlays, plays + 1);
    // The mark is what the user sees: the panel is drawn blue in its gaps.
    const QImage image = main->RowPanels[2]->grab().toImage();
    // Marked looks only at the palette, which may be set without being drawn. The pixel at x = 47
    // lies between the number field, which ends at 44, and the file name, which begins at 50, so
    // it shows the panel's own background.
    EXPECT_EQ(image.pixelColor(kGap), TfrmMain::SelectedColor);
    EXPECT_NE(main->RowPanels[1]->grab().toImage().pixelColor(kGap), TfrmMain::SelectedColor);

    // A second click has to move the mark, not add one, and plays the sound again.
    Click(main->RowFilenameEdits[0]);
    EXPECT_EQ(Marked(*main), std::vector<int>{0});
    EXPECT_EQ(EntryOf(*main), EntryFor(1));
    EXPECT_EQ(Sounds(), sounds + 2);
    EXPECT_EQ(platform.soundPlays, plays + 2);
    EXPECT_TRUE(platform.messages.empty());
}

// Deselecting takes away only the colour. The panel keeps its entry, no sound is played, and doing
// it with nothing selected is no error.
TEST_F(RowsTest, DeselectUnmarksAndLeavesThePanel) {
    StartWith(3);
    Click(main->RowMemoEdits[2]);
    ASSERT_EQ(Marked(*main), std::vector<int>{2});
    const Entry shown = EntryOf(*main);
    const std::size_t sounds = Sounds();
    for (int round = 0; round < 2; ++round) { // the second time nothing is selected
        SCOPED_TRACE(round);
        Trigger("PopupDocDeselect1");
        EXPECT_TRUE(Marked(*main).empty());
        EXPECT_EQ(EntryOf(*main), shown);
        EXPECT_EQ(Sounds(), sounds);
        EXPECT_TRUE(platform.messages.empty());
    }
}

// The mark follows the position of the clicked row, whereas the entry shown follows the number
// stored in it. With 5 registrations the numbers 0, 30 and -5 lie outside 1 to 5, so the row turns
// blue but the panel and the sound stay as they were.
TEST_F(RowsTest, NumbersFromAForeignFileMarkTheRowButShowNothing) {
    // Slot 1 numbered 0, slots 2 and 3 numbered outside the list; slots 0 and 4 as usual.
    store::TDocList list = ListOf(Regs(5));
    list[1].DocNo = 0;
    list[2].DocNo = 30;
    list[3].DocNo = -5;
    StartWithList(list);
    ASSERT_EQ(main->FRowCount, 5);
    EXPECT_EQ(main->RowNoEdits[1]->text(), QStringLiteral("0"));
    EXPECT_EQ(main->RowNoEdits[2]->text(), QStringLiteral("30"));
    EXPECT_EQ(main->RowNoEdits[3]->text(), QStringLiteral("-5"));
    const Entry shown = EntryOf(*main);
    ASSERT_EQ(shown, EntryFor(5));
    const std::size_t sounds = Sounds();
    for (const int row : {1, 2, 3}) {
        SCOPED_TRACE(row);
        Click(main->RowTypeEdits[row]);
        EXPECT_EQ(Marked(*main), std::vector<int>{row});
        EXPECT_EQ(EntryOf(*main), shown);
        EXPECT_EQ(Sounds(), sounds);
        EXPECT_TRUE(platform.messages.empty());
    }
    // A row with a proper number works as before, so the clicks on the foreign ones have left
    // nothing behind.
    Click(main->RowTypeEdits[0]);
    EXPECT_EQ(EntryOf(*main), EntryFor(1));
}

// ------------------------------------------------------------------ opening

TEST_F(RowsTest, DoubleClickInAGapMarksTheRowAndOpensItsDocument) {
    StartWith(4);
    CreateDocs(4);
    // Row 0 is selected by its field so that the panel shows registration 1; the double-clicks
    // below must mark other rows without changing that.
    Click(main->RowNoEdits[0]);
    const Entry shown = EntryOf(*main);
    const std::size_t sounds = Sounds();
    const int plays = platform.soundPlays;
    // The panel itself takes no click.
    QTest::mouseClick(main->RowPanels[3], Qt::LeftButton, {}, kGap);
    EXPECT_EQ(Marked(*main), std::vector<int>{0});
    EXPECT_EQ(Sounds(), sounds);
    // Between the fields, above and below them, and behind the last one.
    const QPoint gaps[] = {kGap, {227, 12}, {332, 12}, {300, 1}, {300, 23}, {600, 12}};
    // Starts beside the marked row and moves on by one for each gap, giving 1, 2, 3, 0, 1, 2. Each
    // double-click thus has to move the mark, and a mark that stayed put would fail.
    int row = 1;
    std::vector<QString> opened;
    for (const QPoint& gap : gaps) {
        // Packs the point into one number for the failure output: (47, 12) reads as 4712.
        SCOPED_TRACE(gap.x() * 100 + gap.y());
        DoubleClick(main->RowPanels[row], gap);
        EXPECT_EQ(Marked(*main), std::vector<int>{row});
        // The list of expected paths grows with each gap, so comparing the whole list also catches
        // a document opened twice by one double-click.
        opened.push_back(DocPath(row + 1));
        EXPECT_EQ(platform.shellOpens, opened);
        row = (row + 1) % 4;
    }
    // Unlike a click on a field, a double-click in a gap marks the row without showing its entry
    // and without the sound.
    EXPECT_EQ(EntryOf(*main), shown);
    EXPECT_EQ(Sounds(), sounds);
    EXPECT_EQ(platform.soundPlays, plays);
    EXPECT_TRUE(platform.messages.empty());

    // A double-click on a field is its click: the row is marked and shown, nothing opens.
    DoubleClick(main->RowMemoEdits[2], QPoint(10, 10));
    EXPECT_EQ(Marked(*main), std::vector<int>{2});
    EXPECT_EQ(EntryOf(*main), EntryFor(3));
    EXPECT_EQ(platform.shellOpens, opened);
}

TEST_F(RowsTest, DocumentThatIsNoFileIsReportedAndTheRowStaysMarked) {
    StartWith(3);
    CreateDocs(3);
    const struct {
        const char* title;
        // Plain function pointers suffice because the lambdas capture nothing. They return void,
        // as the ASSERT macros inside them require.
        void (*spoil)(const std::string& path);
    } cases[] = {
        {"deleted", [](const std::string& path) { ASSERT_EQ(unlink(path.c_str()), 0); }},
        {"a folder now",
         [](const std::string& path) {
             ASSERT_EQ(unlink(path.c_str()), 0);
             ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
         }},
    };
    int row = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Each case spoils the document of its own row: the first deletes that of row 0, the
        // second turns that of row 1 into a folder.
        c.spoil(PathOf(RegNo(row + 1).fileName));
        ClearMessages();
        DoubleClick(main->RowPanels[row], kGap);
        // Last() is read below, so there has to be a message; exactly one also rules out a second
        // report about the same document.
        ASSERT_EQ(platform.messages.size(), 1u);
        // Unanswered, the offer to look elsewhere is declined.
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Confirm);
        EXPECT_EQ(platform.Last().text, messages::AskLookElsewhere(DocPath(row + 1)));
        EXPECT_EQ(platform.Last().topLeft, QPoint(main->x() + 62, main->y() + 42));
        EXPECT_EQ(Marked(*main), std::vector<int>{row});
        // A folder exists under that path, yet it must not be handed to the desktop as if it were
        // the document.
        EXPECT_TRUE(platform.shellOpens.empty());
        ++row;
    }
}

// A file in the root folder, removed again at the end.
struct RootFile {
    // The process id keeps test runs going on at the same time from using the same name.
    std::string name = "papyrell-" + std::to_string(getpid()) + ".txt";
    bool made = false;
    RootFile() {
        // The x in the mode makes fopen fail if the file exists, so a file that was there before
        // is neither emptied nor, since made stays false, removed by the destructor.
        if (FILE* file = std::fopen(("/" + name).c_str(), "wx")) {
            made = true;
            std::fclose(file);
        }
    }
    ~RootFile() {
        if (made)
            std::remove(("/" + name).c_str());
    }
};

TEST_F(RowsTest, DocumentInTheRootFolderOpensThroughADoubledSeparator) {
    // Declared first so that the file outlives the whole test and is removed on each way out, a
    // failed ASSERT included.
    const RootFile file;
    if (!file.made)
        GTEST_SKIP() << "no file can be made in the root folder by this user";
    PutShutter();
    // The folder is "/" and the name is joined to it with another slash, giving "//" before the
    // name. Linux resolves that to the same file.
    WriteList("資料.pwl", {{file.name, "/", "種類", "説明"}});
    Start();
    ClearMessages();
    DoubleClick(main->RowPanels[0], kGap);
    EXPECT_EQ(platform.shellOpens, std::vector<QString>{U("//" + file.name)});
    // The double-click has marked the row, so the menu command finds a selection and must build
    // the same path.
    Trigger("PopupDocOpen1");
    EXPECT_EQ(platform.shellOpens,
              (std::vector<QString>{U("//" + file.name), U("//" + file.name)}));
    EXPECT_TRUE(platform.messages.empty());
}

// A stored name with a byte that code page 932 cannot decode opens the file of exactly
// those bytes, never the one whose name reads the same on screen (with U+FFFD).
TEST_F(RowsTest, ANameCodePage932CannotDecodeOpensThatVeryFile) {
    const std::string folder = dir + "/docs";
    // The literal is split because a hex escape takes all hex digits that follow: b, a and d would
    // otherwise become part of \xff.
    const std::string exact = folder + "/\xff"
                                       "bad.txt";
    // EF BF BD is U+FFFD in UTF-8, the character a decoder puts in place of a byte it cannot read.
    const std::string lookalike = folder + "/\xef\xbf\xbd"
                                           "bad.txt";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // Both files exist, so opening the wrong one would succeed without any message; only the
    // recorded path can tell them apart.
    for (const std::string& path : {exact, lookalike})
        if (FILE* file = std::fopen(path.c_str(), "w"))
            std::fclose(file);
    // The braces zero the whole list, so the slots behind the first are empty when its bytes are
    // written out.
    store::TDocList list{};
    // The name goes in as raw bytes without Sjis, since a conversion could not produce the
    // undecodable byte.
    store::FillDocSlot(list, 0, 1,
                       "\xff"
                       "bad.txt",
                       folder, "t", "m");
    WriteFile("a.pwl", std::string(reinterpret_cast<const char*>(&list), sizeof list));
    PutShutter();
    Start();
    ClearMessages();
    DoubleClick(main->RowPanels[0], kGap);
    Trigger("PopupDocOpen1");
    // Compared as bytes. As QString both names would read alike, and the check would pass for the
    // wrong file.
    EXPECT_EQ(platform.shellOpenPaths, (std::vector<std::string>{exact, exact}));
    EXPECT_TRUE(platform.messages.empty()) << Texts().join("|").toStdString();

    // Without it, the look-alike is not taken for it.
    std::remove(exact.c_str());
    platform.shellOpenPaths.clear();
    DoubleClick(main->RowPanels[0], kGap);
    EXPECT_TRUE(platform.shellOpenPaths.empty());
}

// The desktop is handed a file URL built from the path's bytes, so that no name (one
// with a line break and "http:", one starting with "-", one that is no valid UTF-8) is
// taken for an address, an option or another file.
TEST(ShellOpen, TheDesktopGetsAPercentEncodedFileUrl) {
    // A script named xdg-open stands in for the real one and writes down what it was given. The
    // process id in the folder name keeps parallel runs apart.
    const QString tools =
        QDir::tempPath() + QStringLiteral("/papyrell-open-") + QString::number(::getpid());
    QDir().mkpath(tools);
    const QString record = tools + QStringLiteral("/given");
    {
        // The block closes the file before anything runs it. That flushes the text, and Linux
        // refuses to execute a file still open for writing.
        QFile script(tools + QStringLiteral("/xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Its process id first, so that the test can wait until it has been reaped.
        script.write(
            ("#!/bin/sh\nprintf '%s\\n%s' \"$$\" \"$*\" > '" + record.toStdString() + "'\n")
                .c_str());
        // Without the execute permission the search through PATH would pass over the script.
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const QByteArray oldPath = qgetenv("PATH");
    // Put in front, the script is found before an installed xdg-open, while the rest of PATH stays
    // usable.
    qputenv("PATH", QFile::encodeName(tools) + ":" + oldPath);
    const auto real = platform::CreateQtPlatform();
    QWidget owner;
    struct Case {
        std::string path, url;
    };
    const Case cases[] = {
        {"/tmp/a\nhttp:/x.txt", "file:///tmp/a%0Ahttp%3A/x.txt"},
        {"/tmp/http:/-x.txt", "file:///tmp/http%3A/-x.txt"},
        {"/tmp/\xff"
         "bad.txt",
         "file:///tmp/%FFbad.txt"},
        {"/tmp/議 事.txt", "file:///tmp/%E8%AD%B0%20%E4%BA%8B.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The record of the previous case would otherwise satisfy the wait at once.
        QFile::remove(record);
        real->ShellOpen(&owner, c.path, [](const QString&) {});
        // Waits for content, not existence, because the shell creates the file empty before printf
        // fills it.
        QTRY_VERIFY_WITH_TIMEOUT(QFile(record).size() > 0, 10000);
        QFile given(record);
        ASSERT_TRUE(given.open(QIODevice::ReadOnly));
        // Signal 0 sends nothing and only asks whether the process exists. A finished child counts
        // as existing until its parent has collected it, so the wait below ends only after that.
        const pid_t pid = given.readLine().trimmed().toInt();
        // The script joins all its arguments and adds no line end, so equality also proves that
        // the URL was the only argument.
        EXPECT_EQ(given.readAll().toStdString(), c.url);
        // Reaped, its QProcess has finished and asked to be deleted: let that happen.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid, 0) != 0, 10000);
        // Deferred deletions are delivered by name here, since no event loop runs to its end
        // between the cases.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    qputenv("PATH", oldPath);
    QDir(tools).removeRecursively();
}

// A document nothing opens is reported with what xdg-open said of it; one that opens is
// not, whatever xdg-open wrote.
TEST(ShellOpen, AFailureCarriesWhatXdgOpenSaid) {
    const QString tools =
        QDir::tempPath() + QStringLiteral("/papyrell-said-") + QString::number(::getpid());
    // The subfolder stays empty; as the whole PATH it represents a system without xdg-open.
    QDir().mkpath(tools + QStringLiteral("/none"));
    const QByteArray oldPath = qgetenv("PATH");
    const auto real = platform::CreateQtPlatform();
    QWidget owner;
    struct Case {
        const char* name;
        const char* script; // the body of xdg-open; none: there is no xdg-open
        // No value means that nothing may be reported.
        std::optional<QString> said;
    };
    // The exit code decides whether there is a report, and the error output only supplies its
    // text. Code 3 with output gives that output without its line end, code 4 without output gives
    // a sentence naming the code, and a warning with code 0 gives nothing.
    const Case cases[] = {
        {"no method", "echo \"xdg-open: no method available for opening '$1'\" >&2; exit 3",
         QStringLiteral("xdg-open: no method available for opening 'file:///tmp/x.pdf'")},
        {"silent failure", "exit 4", QStringLiteral("xdg-open が終了コード 4 で終わりました")},
        {"opened, with a warning", "echo 'Gtk-WARNING: theme' >&2; exit 0", std::nullopt},
        {"no xdg-open", nullptr,
         QStringLiteral(
             "xdg-open を起動できません (xdg-utils パッケージがインストールされていません)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script's exit trap creates this marker, whatever its exit code. It is what the test
        // waits for when no report is expected.
        const QString done = tools + QStringLiteral("/done");
        QFile::remove(done);
        if (c.script) {
            // Closed at the end of this branch, before ShellOpen starts the script. Truncating
            // keeps the tail of a longer earlier script out of a shorter one.
            QFile script(tools + QStringLiteral("/xdg-open"));
            ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
            script.write(
                ("#!/bin/sh\ntrap 'touch " + done.toStdString() + "' EXIT\n" + c.script + "\n")
                    .c_str());
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            // Built from the saved value each time, so the folder is not added again with every
            // case.
            qputenv("PATH", QFile::encodeName(tools) + ":" + oldPath);
        } else {
            // Replaces PATH instead of extending it; otherwise an xdg-open installed on the
            // machine would be found.
            qputenv("PATH", QFile::encodeName(tools + QStringLiteral("/none")));
        }
        std::optional<QString> said;
        // Kept apart from the text so that the wait depends on the callback having run, not on
        // what it delivered.
        bool reported = false;
        real->ShellOpen(&owner, "/tmp/x.pdf", [&](const QString& text) {
            said = text;
            reported = true;
        });
        if (c.said) {
            QTRY_VERIFY_WITH_TIMEOUT(reported, 10000);
            EXPECT_EQ(said, c.said);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(done), 10000);
            // Its end reaches the program after the script's last step.
            QTest::qWait(300);
            // That something did not happen cannot be waited for, so this is checked only after
            // the script has ended and its end has had time to arrive.
            EXPECT_FALSE(reported) << said.value_or(QString()).toStdString();
        }
    }
    qputenv("PATH", oldPath);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QDir(tools).removeRecursively();
}

TEST_F(RowsTest, DocumentTheDesktopCannotOpenIsReportedWithItsPath) {
    StartWith(2);
    CreateDocs(2);
    // The documents exist, so the check for a missing file passes and the failure comes from the
    // desktop. That is why a plain message is expected below and not the question about looking
    // elsewhere.
    platform.shellOpenFails = true;
    platform.shellOpenSays = QStringLiteral("xdg-open: no method available for opening '") +
                             DocPath(2) + QStringLiteral("'");
    // A double-click in a gap, then the pop-up's open on the row it marked.
    const std::function<void()> opens[] = {[&] { DoubleClick(main->RowPanels[1], kGap); },
                                           [&] { Trigger("PopupDocOpen1"); }};
    std::vector<QString> opened;
    for (const auto& open : opens) {
        ClearMessages();
        open();
        // The attempt is recorded even though it fails, so the list grows with both ways of
        // opening.
        opened.push_back(DocPath(2));
        EXPECT_EQ(platform.shellOpens, opened);
        ASSERT_EQ(platform.messages.size(), 1u);
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
        EXPECT_EQ(platform.Last().text, messages::CannotOpen(DocPath(2), platform.shellOpenSays));
        EXPECT_EQ(platform.Last().topLeft, main->MessagePoint());
        EXPECT_EQ(Marked(*main), std::vector<int>{1});
    }
}

TEST_F(RowsTest, OpenWithoutSelectionReports) {
    StartWith(3);
    // With the documents in place, the missing selection is the only reason left for not opening
    // anything.
    CreateDocs(3);
    Trigger("PopupDocOpen1");
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
    EXPECT_EQ(platform.Last().text, messages::NoSelection);
    EXPECT_EQ(platform.Last().topLeft, QPoint(main->x() + 62, main->y() + 42));
    EXPECT_TRUE(platform.shellOpens.empty());
}

TEST_F(RowsTest, OpenActsOnTheSelectedRowNotTheOneRightClicked) {
    StartWith(5);
    CreateDocs(5);
    Click(main->RowFilenameEdits[1]);
    ASSERT_EQ(Marked(*main), std::vector<int>{1});
    const Entry shown = EntryOf(*main);
    // Fields and panel must both give the rows' own menu; a line edit would otherwise offer its
    // standard editing menu.
    EXPECT_EQ(MenuShownBy(main->RowMemoEdits[4]), QStringLiteral("PopupMenu2"));
    EXPECT_EQ(MenuShownBy(main->RowPanels[4]), QStringLiteral("PopupMenu2"));
    EXPECT_EQ(Marked(*main), std::vector<int>{1});

    Trigger("PopupDocOpen1");
    // Row 1 belongs to document 2. Had the right click on row 4 counted, document 5 would be
    // opened.
    EXPECT_EQ(platform.shellOpens, std::vector<QString>{DocPath(2)});
    EXPECT_EQ(Marked(*main), std::vector<int>{1});
    EXPECT_EQ(EntryOf(*main), shown);
    EXPECT_TRUE(platform.messages.empty());
}

// ------------------------------------------------------------------ long texts

// The start of a text says what it is; a field scrolled to the end hides it.
TEST_F(RowsTest, RowFieldsShowTheStartOfLongTexts) {
    PutShutter();
    const Reg longReg{"株式会社サンプル向け見積書.doc", dir, "株式会社サンプル向け資料",
                      "株式会社サンプル向けの見積書と契約書の控え、二〇二四年度版の改訂"};
    // The second row is short and serves only as another place to click.
    WriteList("資料.pwl", {longReg, RegNo(2)});
    Start();
    ClearMessages();
    // Not scrolled: the cursor stands where the text before it ends, past the margin.
    const auto expectStarts = [&](const char* when, bool cursorAtStart) {
        SCOPED_TRACE(when);
        ASSERT_EQ(main->FRowCount, 2);
        for (auto* column : {&main->RowFilenameEdits, &main->RowTypeEdits, &main->RowMemoEdits}) {
            QLineEdit* field = (*column)[0];
            SCOPED_TRACE(field->text().toStdString());
            const QFontMetrics metrics = field->fontMetrics();
            // A text that fits its field cannot be scrolled, and the checks below would then prove
            // nothing.
            ASSERT_GT(metrics.horizontalAdvance(field->text()), field->width());
            // In a newly built row the cursor must be at 0. A click may place it elsewhere, so
            // afterwards only the scrolling is checked.
            if (cursorAtStart) {
                EXPECT_EQ(field->cursorPosition(), 0);
            }
            // In an unscrolled field the cursor stands at least as far right as the text before it
            // is wide. If that text measures 60 pixels and the field had scrolled by 40, the
            // cursor would be near 20 and the check would fail.
            const int cursorX =
                field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
            EXPECT_GE(cursorX,
                      metrics.horizontalAdvance(field->text().left(field->cursorPosition())));
        }
    };
    expectStarts("built at start-up", true);
    // Selecting the other row first makes the next click a real change of selection to the long
    // row.
    Click(main->RowMemoEdits[1]);
    Click(main->RowFilenameEdits[0]);
    expectStarts("after clicks", false);
    // Focus moves into one entry field and then on to another, to show that neither step scrolls
    // the row fields.
    Find<QLineEdit>("edtDocMemo")->setFocus();
    QApplication::processEvents();
    Find<QComboBox>("cmbDocType")->setFocus();
    QApplication::processEvents();
    expectStarts("after focus changes", false);
    Trigger("DataListRefresh1");
    expectStarts("rebuilt", true);
}

// ------------------------------------------------------------------ view sizes

// The list area in its large size hides the entry panel under it: not a pixel of the
// panel's caption, labels or fields shows through the title strip or the headings.
TEST_F(RowsTest, LargeListAreaCoversTheEntryPanelCompletely) {
    StartWith(3);
    Trigger("ViewLargeSize1");
    QApplication::processEvents();
    ASSERT_TRUE(
        Find<QFrame>("pnlDocList")->geometry().contains(Find<QGroupBox>("GroupBox1")->geometry()));
    // grab takes a rectangle in the window's own coordinates, whereas the frame's geometry is
    // relative to its parent; hence the mapping.
    const QRect area(Find<QFrame>("pnlDocList")->mapTo(main.get(), QPoint(0, 0)),
                     Find<QFrame>("pnlDocList")->size());
    const QImage over = main->grab(area).toImage();
    // The same area is drawn once with the entry panel beneath and once without it. Any pixel of
    // the panel showing through would make the two images differ.
    Find<QGroupBox>("GroupBox1")->hide();
    const QImage alone = main->grab(area).toImage();
    Find<QGroupBox>("GroupBox1")->show();
    EXPECT_EQ(over, alone);
}

TEST_F(RowsTest, ViewSizesMoveTheListAreaAndScrollToTheEnd) {
    StartWith(25);
    // Row 24 can be clicked without scrolling because loading has left the list at its end.
    Click(main->RowTypeEdits[24]); // the last row is in sight
    ASSERT_EQ(Marked(*main), std::vector<int>{24});
    const Entry shown = EntryOf(*main);
    QList<QPointer<QWidget>> rows;
    for (QFrame* panel : main->RowPanels)
        rows << panel;
    QMenu* viewMenu = Find<QMenuBar>("MainMenu1")->actions()[1]->menu();
    ASSERT_NE(viewMenu, nullptr);

    // Both sizes end at the same bottom edge: 29 + 501 and 203 + 327 are both 530. The large one
    // gains 174 pixels at the top, and box and shield grow by the same amount (454 - 280 and 451 -
    // 277). The repeated first step checks that choosing the current size again changes nothing.
    const struct {
        const char* action;
        QRect list;
        int box, shield;
        bool large;
    } steps[] = {
        {"ViewLargeSize1", {1, 29, 628, 501}, 454, 451, true},
        {"ViewLargeSize1", {1, 29, 628, 501}, 454, 451, true},
        {"ViewNormalSize1", {1, 203, 628, 327}, 280, 277, false},
        {"ViewLargeSize1", {1, 29, 628, 501}, 454, 451, true},
        {"ViewNormalSize1", {1, 203, 628, 327}, 280, 277, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.action);
        // Moved to the top first, so that the end position found afterwards is the work of the
        // command.
        Find<QScrollArea>("sbxDocList")->verticalScrollBar()->setValue(0);
        Trigger(step.action);
        QApplication::processEvents();
        EXPECT_EQ(Find<QFrame>("pnlDocList")->geometry(), step.list);
        EXPECT_EQ(Find<QScrollArea>("sbxDocList")->geometry(), QRect(9, 45, 610, step.box));
        EXPECT_EQ(Find<QFrame>("pnlShield")->geometry(), QRect(10, 46, 608, step.shield));
        ExpectScrolledToEnd(*main, 25);
        EXPECT_GT(Find<QScrollArea>("sbxDocList")->verticalScrollBar()->maximum(), 0);
        const QList<QAction*> items = viewMenu->actions();
        ASSERT_EQ(items.size(), 2);
        // Exactly one item is checked, also after the current size has been chosen again, when a
        // plain checkable item would toggle off.
        EXPECT_EQ(items[0]->isChecked(), !step.large);
        EXPECT_EQ(items[1]->isChecked(), step.large);
        // The entry panel stays where it is, under the list area in the large size.
        EXPECT_EQ(Find<QGroupBox>("GroupBox1")->geometry(), QRect(10, 35, 610, 160));
        EXPECT_TRUE(Find<QComboBox>("cmbListName")->isVisible());
        EXPECT_LT(Find<QComboBox>("cmbListName")->geometry().bottom(),
                  Find<QFrame>("pnlDocList")->geometry().top());
    }
    // Both are children of the same panel, so the later one is drawn on top; this is what lets the
    // large list area cover the entry panel without hiding it.
    const QObjectList& stack = Find<QFrame>("pnlMain")->children();
    EXPECT_GT(stack.indexOf(Find<QFrame>("pnlDocList")),
              stack.indexOf(Find<QGroupBox>("GroupBox1")));
    // Neither command rebuilds the rows or touches the selection or the panel.
    for (const auto& row : rows)
        EXPECT_FALSE(row.isNull());
    // The mark is a colour on a panel, so it survives here because the panels do.
    EXPECT_EQ(Marked(*main), std::vector<int>{24});
    EXPECT_EQ(EntryOf(*main), shown);
}

} // namespace
