// The keyboard and the screen reader: the rows by key, F1, and the names of the fields.
#include "tests/support/Messages.h"
#include "tests/support/UiFixture.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFocusFrame>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <ostream>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using uitest::Reg;

class KeyboardTest : public uitest::UiTest {
protected:
    Reg RegNo(int i) const {
        return {"文書" + std::to_string(i) + ".txt", dir, "種類" + std::to_string(i),
                "説明 " + std::to_string(i)};
    }
    QString DocPath(int i) const { return QString::fromStdString(dir + "/" + RegNo(i).fileName); }

    // count registrations whose documents exist, the list area holding the focus.
    void StartWith(int count) {
        PutShutter();
        std::vector<Reg> regs;
        for (int i = 1; i <= count; ++i) {
            regs.push_back(RegNo(i));
            WriteFile(RegNo(i).fileName, "document");
        }
        WriteList("資料.pwl", regs);
        Start();
        ASSERT_TRUE(Activate());
        List()->setFocus(Qt::TabFocusReason);
        ClearMessages();
        platform.soundOpens.clear();
    }
    QScrollArea* List() const { return Find<QScrollArea>("sbxDocList"); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(List(), key, modifiers);
    }
    std::vector<int> Marked() const {
        std::vector<int> rows;
        for (int i = 0; i < main->FRowCount; ++i)
            if (main->RowPanels[i]->palette().color(QPalette::Window) == TfrmMain::SelectedColor)
                rows.push_back(i);
        return rows;
    }
};

TEST_F(KeyboardTest, ArrowKeysSelectRowsAsAClickDoes) {
    StartWith(3);
    const struct {
        Qt::Key key;
        std::vector<int> marked;
        std::size_t sounds; // a row newly selected shows its registration with the sound
    } steps[] = {
        {Qt::Key_Down, {0}, 1}, // no selection yet: the first row
        {Qt::Key_Down, {1}, 2}, {Qt::Key_Down, {2}, 3},
        {Qt::Key_Down, {2}, 3}, // at the end nothing moves and nothing sounds
        {Qt::Key_Up, {1}, 4},   {Qt::Key_Up, {0}, 5},
        {Qt::Key_Up, {0}, 5},
    };
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(Marked(), step.marked);
        EXPECT_EQ(platform.soundOpens.size(), step.sounds);
        EXPECT_EQ(uitest::EntryPanel(*main),
                  uitest::EntryPanel(step.marked.front() + 1, RegNo(step.marked.front() + 1)));
    }
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(QApplication::focusWidget(), List());

    // From no selection the up key starts at the end the list shows.
    Trigger("PopupDocDeselect1");
    Key(Qt::Key_Up);
    EXPECT_EQ(Marked(), std::vector<int>{2});
}

TEST_F(KeyboardTest, AFrameShowsThatTheListHasTheFocus) {
    StartWith(2);
    auto* frame = Find<QFocusFrame>("sbxDocListFocus");
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->geometry().contains(List()->geometry()));
    Find<QWidget>("edtDocMemo")->setFocus(Qt::TabFocusReason);
    EXPECT_FALSE(frame->isVisible());
    // A click on a row selects it but leaves the focus where it was.
    QTest::mouseClick(main->RowTypeEdits[1], Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(QApplication::focusWidget(), Find<QWidget>("edtDocMemo"));
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(KeyboardTest, EnterOpensTheSelectedDocumentAndReportsWhenNoneIs) {
    StartWith(3);
    Key(Qt::Key_Return);
    EXPECT_EQ(Texts(), QStringList{messages::NoSelection});
    EXPECT_TRUE(platform.shellOpens.empty());

    ClearMessages();
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    const QStringList entry = uitest::EntryPanel(*main);
    const std::size_t sounds = platform.soundOpens.size();
    Key(Qt::Key_Enter); // the keypad's key does the same
    Key(Qt::Key_Return);
    EXPECT_EQ(platform.shellOpens, (std::vector<QString>{DocPath(2), DocPath(2)}));
    EXPECT_EQ(Marked(), std::vector<int>{1});
    // As a double-click: no sound, the entry panel as it was.
    EXPECT_EQ(platform.soundOpens.size(), sounds);
    EXPECT_EQ(uitest::EntryPanel(*main), entry);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(KeyboardTest, DeleteKeyAsksAndDeletesOnlyWhenConfirmed) {
    StartWith(3);
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    const std::string before = ReadFile("資料.pwl");

    platform.answers = {platform::Answer::Cancel};
    Key(Qt::Key_Delete);
    EXPECT_EQ(Texts(), QStringList{messages::DeleteQuestion(2)});
    EXPECT_EQ(ReadFile("資料.pwl"), before);
    EXPECT_EQ(main->FRowCount, 3);

    ClearMessages();
    platform.answers = {platform::Answer::Ok};
    Key(Qt::Key_Delete);
    EXPECT_EQ(Texts(), QStringList{messages::DeleteQuestion(2)});
    EXPECT_EQ(main->FRowCount, 2);
    EXPECT_NE(ReadFile("資料.pwl"), before);
    EXPECT_EQ(main->RowFilenameEdits[0]->text(), QString::fromStdString(RegNo(1).fileName));
    EXPECT_EQ(main->RowFilenameEdits[1]->text(), QString::fromStdString(RegNo(3).fileName));
}

TEST_F(KeyboardTest, MenuKeyAndShiftF10ShowThePopUpOfTheRows) {
    StartWith(2);
    Key(Qt::Key_Down);
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* menu; // empty: no menu
    } cases[] = {
        {Qt::Key_Menu, Qt::NoModifier, "PopupMenu2"},
        {Qt::Key_F10, Qt::ShiftModifier, "PopupMenu2"},
        {Qt::Key_F10, Qt::NoModifier, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        QString shown;
        const auto closePopup = [&shown] {
            if (QWidget* popup = QApplication::activePopupWidget()) {
                shown = popup->objectName();
                popup->close();
            }
        };
        Key(c.key, c.modifiers);
        closePopup();
        EXPECT_EQ(shown, QString::fromLatin1(c.menu));
    }
    // The menu opens at the row, not somewhere else on the screen.
    auto* menu = Find<QMenu>("PopupMenu2");
    Key(Qt::Key_Menu);
    EXPECT_TRUE(menu->isVisible());
    const QPoint row = main->RowFilenameEdits[0]->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(menu->pos().x(), row.x());
    menu->close();
    EXPECT_EQ(Marked(), std::vector<int>{0}); // showing the menu selects nothing else
}

TEST_F(KeyboardTest, F1ShowsTheHelpContents) {
    StartWith(1);
    QTest::keyClick(List(), Qt::Key_F1);
    ASSERT_EQ(platform.helpShown.size(), 1u);
    EXPECT_EQ(platform.helpShown[0], QString::fromStdString(dir) + "/PAGEWARDEN.HLP");
}

QString AccessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(QAccessible::Name) : QString();
}

// The texts of the labels that a screen reader reads for the control.
QString LabelledBy(QWidget* widget) {
    QString labels;
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face)
        for (const auto& [label, relation] : face->relations(QAccessible::Label))
            labels += label->text(QAccessible::Name);
    return labels;
}

TEST_F(KeyboardTest, FieldsAreNamedAfterTheirLabels) {
    StartWith(3);
    const struct {
        const char* field;
        const char* name;
    } fields[] = {
        {"cmbListName", "資料リスト"},
        {"edtDocNo", "資料No."},
        {"edtDocFilename", "資料のファイル名"},
        {"edtDocFolder", "ディレクトリ"},
        {"cmbDocType", "資料の種類"},
        {"edtDocMemo", "資料の説明"},
        {"sbxDocList", "資料一覧"},
    };
    for (const auto& f : fields) {
        SCOPED_TRACE(f.field);
        QWidget* field = Find<QWidget>(f.field);
        EXPECT_EQ(field->accessibleName(), QString::fromUtf8(f.name));
        // A combo box tells its text as its name; its label comes as a relation.
        if (!qobject_cast<QComboBox*>(field)) {
            EXPECT_EQ(AccessibleName(field), QString::fromUtf8(f.name));
        }
        EXPECT_TRUE(LabelledBy(field).contains(QString::fromUtf8(f.name)));
    }
    EXPECT_EQ(AccessibleName(main->RowNoEdits[2]), QStringLiteral("資料番号 3"));
    EXPECT_EQ(AccessibleName(main->RowFilenameEdits[2]), QStringLiteral("資料のファイル名 3"));
    EXPECT_EQ(AccessibleName(main->RowTypeEdits[0]), QStringLiteral("資料の種類 1"));
    EXPECT_EQ(AccessibleName(main->RowMemoEdits[1]), QStringLiteral("資料の説明 2"));
}

// Buttons that show a sign or an arrow and no word are read by a name and a description.
TEST_F(KeyboardTest, SignButtonsAreNamedAndDescribed) {
    StartWith(1);
    const struct {
        const char* button;
        const char* name;
        const char* description;
    } buttons[] = {
        {"btnNew", "新規データ入力",
         "入力中の資料を登録してから,次の番号で新しい資料の入力を始めます"},
        {"updDocNoUp", "次の番号", "資料No. を一つ進めて,その番号の資料を表示します"},
        {"updDocNoDown", "前の番号", "資料No. を一つ戻して,その番号の資料を表示します"},
    };
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(Find<QWidget>(b.button));
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->text(QAccessible::Name), QString::fromUtf8(b.name));
        EXPECT_EQ(face->text(QAccessible::Description), QString::fromUtf8(b.description));
    }
}

// What a screen reader reads of the rows as the arrow keys step them: the cells of the row
// reached are selected, its file name also focused, each with its text; the row left is
// neither. (The events that tell it so are read over AT-SPI in e2e_accessibility.)
TEST_F(KeyboardTest, SteppingTheRowsMarksTheRowReachedForTheScreenReader) {
    StartWith(3);
    const auto cells = [&](int row) {
        return std::vector<QLineEdit*>{main->RowNoEdits[row], main->RowFilenameEdits[row],
                                       main->RowTypeEdits[row], main->RowMemoEdits[row]};
    };
    const auto face = [](QObject* object) { return QAccessible::queryAccessibleInterface(object); };
    struct Step {
        Qt::Key key;
        int from, to;
    };
    for (const Step& step : {Step{Qt::Key_Down, -1, 0}, Step{Qt::Key_Down, 0, 1},
                             Step{Qt::Key_Down, 1, 2}, Step{Qt::Key_Up, 2, 1}}) {
        SCOPED_TRACE(step.to);
        Key(step.key);
        ASSERT_EQ(Marked(), std::vector<int>{step.to});
        for (QLineEdit* cell : cells(step.to)) {
            ASSERT_NE(face(cell), nullptr);
            EXPECT_EQ(face(cell)->role(), QAccessible::Cell);
            EXPECT_TRUE(face(cell)->state().selected);
            EXPECT_TRUE(face(cell)->state().selectable);
            EXPECT_EQ(face(cell)->state().focused, cell == main->RowFilenameEdits[step.to]);
            EXPECT_EQ(face(cell)->text(QAccessible::Description), cell->text());
        }
        EXPECT_EQ(face(main->RowFilenameEdits[step.to])->text(QAccessible::Description),
                  QString::fromStdString(RegNo(step.to + 1).fileName));
        if (step.from >= 0)
            for (QLineEdit* cell : cells(step.from)) {
                EXPECT_FALSE(face(cell)->state().selected);
                EXPECT_FALSE(face(cell)->state().focused);
            }
    }
    // Away from the list, the row stays selected but has no focus.
    Find<QWidget>("edtDocMemo")->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(face(main->RowFilenameEdits[1])->state().selected);
    EXPECT_FALSE(face(main->RowFilenameEdits[1])->state().focused);
}

} // namespace
