// The user settings dialog, opened from the main window as the user would.
#include "platform/Codec.h"
#include "store/Config.h"
#include "tests/support/Messages.h"
#include "tests/support/UiFixture.h"
#include "ui/Setup.h"

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::TestPlatform;

// Stands in a Config.pwk slot that holds no value: a missing name or type, or an empty default. It
// is spelled as raw bytes because the tests compare the file byte for byte, while the other texts
// in this source are UTF-8 and go through Sjis first.
const std::string NotSet = "\x96\xA2\x90\xDD\x92\xE8";
// Fills the lines of a block that belong to no setting. It differs from NotSet, so a comparison of
// whole blocks also shows when a save puts the wrong one of the two on a line.
const std::string Free = "\x8B\xF3\x82\xAB";

// One 30-line block as Config.pwk holds it; the texts are UTF-8 and stored as code page 932.
std::string Block(const std::vector<std::string>& names, const std::string& defaultName,
                  const std::vector<std::string>& types) {
    std::string out;
    // Every line ends in CR LF, the last one too, and Lines relies on that when it splits a saved
    // file.
    const auto line = [&out](const std::string& bytes) { out += bytes + "\r\n"; };
    const auto section = [&](const std::vector<std::string>& values) {
        // A section is seven lines long whatever it is given: two names give two lines and five
        // NotSet, and values past the seventh are dropped. The fixed length is what keeps the
        // later settings on their line numbers.
        for (std::size_t i = 0; i < 7; ++i)
            line(i < values.size() ? uitest::Sjis(values[i].c_str()) : NotSet);
    };
    section(names);
    line(Free);
    line(Free);
    line(defaultName.empty() ? NotSet : uitest::Sjis(defaultName.c_str()));
    section(types);
    // 7 names, 2 fillers, 1 default and 7 types make 17 lines, so 13 more complete the 30.
    for (int i = 0; i < 13; ++i)
        line(Free);
    return out;
}

// Splits at CR LF and leaves the line ends out. Bytes after the last CR LF are not returned as a
// line but fail the expectation below; empty input passes it and gives no lines.
std::vector<std::string> Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The search result is assigned in the condition, and start then steps over the two bytes of
    // the line end. After the last line start equals the size of the input, which is what the
    // check after the loop tests.
    for (std::size_t end; (end = bytes.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(bytes.substr(start, end - start));
    EXPECT_EQ(start, bytes.size()) << "the last line ends with CR LF";
    return lines;
}

QStringList Items(const QListWidget* box) {
    QStringList items;
    for (int row = 0; row < box->count(); ++row)
        items << box->item(row)->text();
    return items;
}

QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

template <typename T> T* In(QDialog* dialog, const char* name) {
    return uitest::FindIn<T>(*dialog, name);
}

using uitest::Click;

// Selects with a real mouse click in the middle of the row, so the row has to lie in the visible
// part of the box. The assertions confirm that the click hit it, but a failure returns only from
// this function and the calling test goes on.
void Select(QListWidget* box, int row) {
    const QRect place = box->visualItemRect(box->item(row));
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, place.center());
    ASSERT_EQ(box->selectedItems().size(), 1);
    ASSERT_EQ(box->row(box->selectedItems().first()), row);
}

// Text as an input method commits it (QTest can only type Latin-1).
void Type(QLineEdit* edit, const QString& text) {
    // The commit string goes in at the cursor and replaces only selected text, so what the field
    // already holds stays. Clear the field first where the text must stand alone, as RegisterType
    // does.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(edit, &commit);
}

// Gives -1 for no selection, which DeleteLeavesNoSelectionAndClearNeedsNone checks for. Only the
// first selected item is looked at, which is enough for boxes that select one row at a time.
int SelectedRow(const QListWidget* box) {
    const auto selected = box->selectedItems();
    return selected.isEmpty() ? -1 : box->row(selected.first());
}

// The lists' and the types' buttons for the operations both groups have.
struct Buttons {
    // All fields are object names, looked up in the dialog when a test needs them, so the table
    // below can be built before any dialog exists.
    const char* box;
    const char* up;
    const char* down;
    const char* remove;
    const char* clear;
};
const Buttons BothGroups[] = {
    {"lbxRegFileLists", "BitBtnUp", "BitBtnDown", "btnDelete", "btnClear"},
    {"lbxRegDocTypes", "BitBtnUp2", "BitBtnDown2", "btnDelete2", "btnClear2"},
};

// Tests write the list files and Config.pwk, start the main window and then open the dialog with
// RunModal, which runs the given function while the dialog is open and returns how it was closed.
// Messages are recorded in the platform object instead of being answered by a user, so a test
// clears them before the step whose messages it wants to count. Widgets of the dialog are found
// with In, those of the main window with Find.
class SetupTest : public uitest::UiTest {
protected:
    // List files a.pwl (in use) and b.pwl, and Config.pwk holding these bytes.
    void StartWith(const std::string& config) {
        // The files must be in place before Start, because the main window takes its lists and
        // settings from them when it starts.
        WriteList("a.pwl", {});
        WriteList("b.pwl", {});
        WriteFile("Config.pwk", config);
        Start();
        // The bytes passed in must leave a.pwl as the current list. An empty default does so, but
        // a default of b.pwl would make b.pwl current and stop here.
        ASSERT_EQ(main->State.CurrentListName, "a.pwl");
        // Messages from the start are dropped, so that a test can expect an empty list or an exact
        // count for what it does itself.
        ClearMessages();
    }

    // Opens the dialog once for each group and runs body on it with the group's list box.
    void InEachGroup(const std::function<void(QDialog*, const Buttons&, QListWidget*)>& body) {
        // Each group gets a newly opened dialog, which starts from the main window's settings
        // again. A body may therefore change its box freely, as long as it applies nothing.
        for (const Buttons& b : BothGroups) {
            SCOPED_TRACE(b.box);
            RunModal(
                "OptionSetup1", [&](QDialog* d) { body(d, b, In<QListWidget>(d, b.box)); },
                LeftOpen::Cancels);
        }
    }

    // Registers a document type as the user would: typed into the field, then 登録.
    void RegisterType(QDialog* d, const QString& type) {
        // The field keeps its text after a registration, and Type only inserts. Without the clear,
        // a second call with 報告書 would register 報告書報告書.
        In<QLineEdit>(d, "edtDocType")->clear();
        Type(In<QLineEdit>(d, "edtDocType"), type);
        Click(d, "btnRegister2");
    }

    // Picks out the texts shown as centred messages, in the order they came. Other kinds, such as
    // errors, are left out, so a test that wants no message at all has to check Texts instead.
    QStringList Centered() const {
        QStringList texts;
        for (const auto& record : platform.messages)
            if (record.kind == TestPlatform::Kind::Centered)
                texts << record.text;
        return texts;
    }
};

TEST_F(SetupTest, OpensCentredWithItsLayoutAndTabOrder) {
    StartWith(Block({}, "", {}));
    RunModal(
        "OptionSetup1",
        [this](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("ユーザー設定"));
            EXPECT_EQ(d->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
            EXPECT_EQ(d->font().pixelSize(), 12);
            const QRect desktop = d->screen()->availableGeometry();
            // The expected corner depends on the size of the window with its frame, so it is
            // computed by a function that receives that size. On an available area of 1920 by 1040
            // at 0,0, a frame of 510 by 490 belongs at (1920 - 510) / 2 = 705 and (1040 - 490) / 2
            // = 275.
            uitest::ExpectOpensOver(*d, *main, [&](QSize frame) {
                return QPoint(desktop.x() + (desktop.width() - frame.width()) / 2,
                              desktop.y() + (desktop.height() - frame.height()) / 2);
            });

            auto* pages = In<QTabWidget>(d, "PageControl1");
            ASSERT_NE(pages, nullptr);
            EXPECT_EQ(pages->count(), 1);
            EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet1"));
            EXPECT_EQ(pages->tabText(0), QStringLiteral("資料関連の設定"));
            EXPECT_EQ(In<QGroupBox>(d, "GroupBox1")->title(), QStringLiteral("資料リストの登録"));
            EXPECT_EQ(In<QGroupBox>(d, "GroupBox2")->title(), QStringLiteral("資料の種類の登録"));
            // The line about a folder on a server says nothing of a local one.
            EXPECT_FALSE(In<QLabel>(d, "lblSharedFolder")->isVisible());

            // Positions are relative to each control's parent, which is why the boxes of both
            // groups can share the place 200,35. A null text means that the text is not compared.
            const struct {
                const char* name;
                QRect place;
                const char* text;
            } controls[] = {
                {"PageControl1", {10, 5, 485, 420}, nullptr},
                {"GroupBox1", {10, 10, 455, 210}, nullptr},
                {"GroupBox2", {10, 230, 455, 155}, nullptr},
                {"btnSave", {140, 430, 225, 25}, "設定を保存して閉じる(&S)"},
                {"btnCancel", {375, 430, 120, 25}, "キャンセル(&C)"},
                {"lbxExistFileLists", {15, 35, 150, 160}, nullptr},
                {"lbxRegFileLists", {200, 35, 150, 105}, nullptr},
                {"btnRegister", {170, 75, 25, 25}, ">"},
                {"btnApply", {380, 118, 65, 22}, "適用"},
                {"btnClear", {380, 65, 65, 22}, "クリア"},
                {"edtDefFileList", {200, 175, 150, 20}, nullptr},
                {"btnDefListName", {325, 145, 25, 25}, "↓"},
                {"BitBtnUp", {352, 65, 20, 25}, nullptr},
                {"BitBtnDown", {352, 90, 20, 25}, nullptr},
                {"btnDelete", {380, 36, 65, 22}, "削除"},
                {"lbxRegDocTypes", {200, 35, 150, 105}, nullptr},
                {"edtDocType", {15, 35, 150, 20}, nullptr},
                {"btnRegister2", {170, 35, 25, 25}, ">"},
                {"btnDelete2", {380, 35, 65, 22}, "削除"},
                {"btnClear2", {380, 65, 65, 22}, "クリア"},
                {"btnApply2", {380, 118, 65, 22}, "適用"},
                {"BitBtnUp2", {352, 65, 20, 25}, nullptr},
                {"BitBtnDown2", {352, 90, 20, 25}, nullptr},
            };
            for (const auto& c : controls) {
                auto* w = In<QWidget>(d, c.name);
                // A control that is not found is skipped rather than ending the test, so the rest
                // of the table is still compared.
                if (!w)
                    continue;
                EXPECT_EQ(w->geometry(), c.place) << c.name;
                if (c.text) {
                    // The text is compared with its mnemonic marker, so &S and &C also fix the Alt
                    // keys of the two buttons.
                    EXPECT_EQ(qobject_cast<QAbstractButton*>(w)->text(), QString::fromUtf8(c.text))
                        << c.name;
                }
            }
            // Only the position and the text of a label are compared; its size is left open.
            const struct {
                const char* name;
                QPoint at;
                const char* text;
            } labels[] = {
                {"Label1", {20, 20}, "登録可能な資料リスト:"},
                {"Label2", {205, 20}, "登録済みの資料リスト:"},
                {"Label5", {205, 160}, "デフォルト資料リスト:"},
                {"Label3", {20, 20}, "種類:"},
                {"Label4", {205, 20}, "登録済みの種類:"},
            };
            for (const auto& l : labels) {
                auto* label = In<QLabel>(d, l.name);
                if (!label)
                    continue;
                EXPECT_EQ(label->pos(), l.at) << l.name;
                EXPECT_EQ(label->text(), QString::fromUtf8(l.text)) << l.name;
            }

            const QStringList order = {"PageControl1",   "lbxExistFileLists", "lbxRegFileLists",
                                       "btnRegister",    "btnApply",          "btnClear",
                                       "edtDefFileList", "btnDefListName",    "BitBtnUp",
                                       "BitBtnDown",     "btnDelete",         "lbxRegDocTypes",
                                       "edtDocType",     "btnRegister2",      "btnDelete2",
                                       "btnClear2",      "btnApply2",         "BitBtnUp2",
                                       "BitBtnDown2",    "btnSave",           "btnCancel"};
            QStringList chain;
            // Qt links the widgets of a window into a ring, so the walk starts at the page control
            // and ends when it comes round to it again. The test of the condition has to come
            // after the body, because start and end are the same widget.
            QWidget* w = pages;
            do {
                // The ring also holds labels and the inner parts of composite widgets, such as the
                // viewports of the lists. Only names in the expected order are collected, each
                // once.
                if (order.contains(w->objectName()) && !chain.contains(w->objectName()))
                    chain << w->objectName();
                w = w->nextInFocusChain();
            } while (w != pages);
            EXPECT_EQ(chain, order);
            for (const QString& name : order) {
                // The ring contains widgets whether or not Tab stops at them, so the right order
                // alone does not prove that each control can be reached with the key.
                EXPECT_TRUE(d->findChild<QWidget*>(name)->focusPolicy() & Qt::TabFocus)
                    << name.toStdString();
            }
        },
        LeftOpen::Cancels);
}

// Counts the show events that come from the window system rather than from show().
class WindowSystemShows : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The assignment binds last, so the sum grows by 1 only if the event is a show event and
        // also came from the window system. A plain show() sends one that is not spontaneous and
        // adds 0.
        count += event->type() == QEvent::Show && event->spontaneous();
        // Returning false lets the event go on to the dialog, whose own handling of it is what the
        // test examines.
        return false;
    }
};

// Minimized and restored, the dialog stays where the user moved it: only an opening
// centres it. The restore's show event is the one Qt sends when the window leaves the
// minimized state; nothing is handled between the two, so that no report of the window
// system comes first (on Wayland Qt reports a minimized window as restored at once,
// which would leave the restore nothing to show).
TEST_F(SetupTest, RestoredFromMinimizedItStaysWhereItWasMoved) {
    StartWith(Block({}, "", {}));
    RunModal(
        "OptionSetup1",
        [](QDialog* d) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
            // The offset takes the dialog away from the centre, so centring it again would be
            // noticed. A frame that opened at 705,275 is moved to 665,305.
            const QPoint moved = uitest::SettledFrame(*d).topLeft() + QPoint(-40, 30);
            const QRect frame = uitest::MoveFrame(*d, moved);
            // Where the compositor decides on window positions, the real frame need not end up at
            // the requested place, so the frame is compared only elsewhere. The position that Qt
            // itself keeps is compared in both cases.
            const bool placesItself = !uitest::CompositorPlacesWindows();
            if (placesItself) {
                ASSERT_EQ(frame.topLeft(), moved);
            }
            WindowSystemShows shows;
            // The filter is installed only now, after the dialog has been exposed, and removed
            // right after the restore, so the count covers these two calls and not the opening.
            d->installEventFilter(&shows);
            d->showMinimized();
            d->showNormal();
            d->removeEventFilter(&shows);
            // Makes sure the case really occurred: without a show event from the window system,
            // nothing could have centred the dialog and the checks below would pass for no reason.
            ASSERT_EQ(shows.count, 1) << "no show of the restore";
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
            EXPECT_EQ(d->pos(), moved) << "at " << d->x() << "," << d->y();
            if (placesItself) {
                EXPECT_EQ(uitest::SettledFrame(*d).topLeft(), moved);
            }
        },
        LeftOpen::Cancels);
}

// A box whose scroll bars toggled inside the layout pass froze the open dialog on a real X
// server; every box here must settle too, however many and however wide its entries.
TEST_F(SetupTest, AnswersEveryWayWithAnyNumberOfEntries) {
    const std::pair<const char*, std::function<void(QDialog*)>> ways[] = {
        {"save button", [](QDialog* d) { Click(d, "btnSave"); }},
        {"cancel button", [](QDialog* d) { Click(d, "btnCancel"); }},
        {"Escape",
         [](QDialog* d) {
             QTest::keyClick(In<QListWidget>(d, "lbxExistFileLists"), Qt::Key_Escape);
         }},
        {"close box", [](QDialog* d) { d->close(); }},
    };
    // Matches the entries of ways by position: saving gives 1, while the cancel button, Escape and
    // the close box all give 2. A new way needs its result at the same index.
    const int results[] = {1, 2, 2, 2};
    // 0 covers empty boxes and 10000 a very long list. 12 and 13 rows of at least 12 pixels need
    // 144 and 156 of the 160 pixels that the box of existing lists is high, which is close to
    // where its scroll bar becomes necessary.
    for (const int count : {0, 1, 12, 13, 100, 10000}) {
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (wide ? " wide" : " short") << " entries");
            // The framework sets the fixture up once per test, but every combination here needs a
            // start of its own: list files left from the previous round would spoil the expected
            // number of entries.
            TearDown();
            SetUp();
            // Forty wide letters do not fit into boxes 150 pixels wide, while the short stem
            // leaves room, so the wide flag decides whether a horizontal scroll bar is expected.
            const std::string stem = wide ? std::string(40, 'w') : "n";
            std::vector<std::string> names, types;
            for (int i = 0; i < count; ++i) {
                // Counting from 100000 gives every name six digits, from n100000.pwl to
                // n109999.pwl, so that all names have the same length.
                names.push_back(stem + std::to_string(100000 + i) + ".pwl");
                WriteFile(names.back(), "");
            }
            // At most seven names fit into a block. The minimum matters for the small counts,
            // because a plain resize to 7 would pad a single name with six empty ones.
            names.resize(std::min<std::size_t>(names.size(), 7));
            for (int i = 0; i < 7; ++i)
                types.push_back(stem + std::to_string(i));
            WriteFile("Config.pwk", Block(names, "", types));
            // StartWith would add a.pwl and b.pwl to the folder and make the number of existing
            // lists wrong, so the steps are done here one by one.
            Start();
            ClearMessages();
            const std::pair<const char*, int> boxes[] = {
                {"lbxExistFileLists", count},
                {"lbxRegFileLists", static_cast<int>(names.size())},
                {"lbxRegDocTypes", 7},
            };
            // The four ways run one after the other on the same main window, so the dialog also
            // has to open again after each kind of closing.
            for (std::size_t way = 0; way < std::size(ways); ++way) {
                SCOPED_TRACE(ways[way].first);
                const int result =
                    RunModal(
                        "OptionSetup1",
                        [&](QDialog* d) {
                            // The sizes and scroll bars below are only meaningful once the window
                            // is on screen and the pending layout events have been handled.
                            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
                            QApplication::processEvents();
                            for (const auto& [name, entries] : boxes) {
                                SCOPED_TRACE(name);
                                auto* box = In<QListWidget>(d, name);
                                ASSERT_NE(box, nullptr);
                                ASSERT_EQ(box->count(), entries);
                                // An empty box has no first row to measure, so only its count is
                                // checked.
                                if (entries == 0)
                                    continue;
                                const QRect first = box->visualItemRect(box->item(0));
                                // Descenders and underscores need the font's full height.
                                EXPECT_EQ(first.height(),
                                          std::max(12, box->fontMetrics().height()));
                                // The bar has to be there exactly when the rows do not fit. Seven
                                // types in rows of 16 pixels need 112 pixels, more than the whole
                                // box of 105, but in rows of 12 they need only 84. The viewport is
                                // measured as it is, so the space taken by a horizontal bar is
                                // already gone from it.
                                EXPECT_EQ(box->verticalScrollBar()->isVisible(),
                                          entries * first.height() > box->viewport()->height());
                                EXPECT_EQ(box->horizontalScrollBar()->isVisible(), wide);
                            }
                            ways[way].second(d);
                            // Clicks, keys and close() are handled before they return, so the
                            // dialog must be hidden by now. If it were still open,
                            // LeftOpen::Cancels would end it and hide the failure of the three
                            // ways that give 2 as well.
                            EXPECT_FALSE(d->isVisible());
                        },
                        LeftOpen::Cancels)
                        .result;
                EXPECT_EQ(result, results[way]);
                // A modal window left behind would block the main window for the next way.
                EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
                EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
            }
        }
    }
}

TEST_F(SetupTest, ArrowsAreWhiteOnTransparentAndPointTheirWay) {
    StartWith(Block({}, "", {}));
    RunModal(
        "OptionSetup1",
        [](QDialog* d) {
            const struct {
                const char* name;
                bool up;
            } arrows[] = {{"BitBtnUp", true},
                          {"BitBtnDown", false},
                          {"BitBtnUp2", true},
                          {"BitBtnDown2", false}};
            for (const auto& a : arrows) {
                auto* button = In<QAbstractButton>(d, a.name);
                if (!button)
                    continue;
                EXPECT_EQ(button->iconSize(), QSize(16, 16)) << a.name;
                const QImage image = button->icon().pixmap(16, 16).toImage();
                ASSERT_EQ(image.size(), QSize(16, 16)) << a.name;
                // Two opposite corners must be fully transparent and a pixel near the middle
                // white, which tells a drawn arrow from a filled square and from an empty icon.
                EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << a.name;
                EXPECT_EQ(qAlpha(image.pixel(15, 15)), 0) << a.name;
                EXPECT_EQ(image.pixelColor(7, 8), QColor(Qt::white)) << a.name;
                // The widest row is the arrow's head.
                int widest = -1, widestRow = -1;
                // Counts the pixels of each row that are not fully transparent. With the strict
                // comparison below, the uppermost of several equally wide rows is kept.
                for (int y = 0; y < 16; ++y) {
                    int width = 0;
                    for (int x = 0; x < 16; ++x)
                        width += qAlpha(image.pixel(x, y)) > 0;
                    if (width > widest)
                        widest = width, widestRow = y;
                }
                // Rows 0 to 7 are the upper half of the icon. A widest row there means that the
                // arrow points up, and one in rows 8 to 15 that it points down.
                EXPECT_EQ(widestRow < 8, a.up) << a.name << " widest row " << widestRow;
            }
        },
        LeftOpen::Cancels);
}

TEST_F(SetupTest, StartsFromTheMainWindowNotFromTheFile) {
    WriteList("B.pwl", {});
    WriteList("a.pwl", {});
    WriteList("c.pwl", {});
    WriteFile("Config.pwk", Block({"c.pwl", "a.pwl"}, "a.pwl", {"報告書", "議事録"}));
    Start();
    ClearMessages();
    // From here the main window differs from Config.pwk: both combo boxes have an extra empty
    // entry and the type field holds a text of its own. The expectations below show that the
    // dialog takes over the entries without the empty ones and leaves the typed text behind.
    Find<QComboBox>("cmbListName")->addItem(QString());
    Find<QComboBox>("cmbDocType")->addItem(QString());
    Find<QComboBox>("cmbDocType")->setEditText(QStringLiteral("手書き"));
    RunModal(
        "OptionSetup1",
        [](QDialog* d) {
            auto* exist = In<QListWidget>(d, "lbxExistFileLists");
            // The existing lists are sorted without regard to case. By byte value B.pwl would come
            // before a.pwl.
            EXPECT_EQ(Items(exist), QStringList({"a.pwl", "B.pwl", "c.pwl"}));
            EXPECT_EQ(exist->sizeHintForRow(0), std::max(12, exist->fontMetrics().height()));
            EXPECT_EQ(Items(In<QListWidget>(d, "lbxRegFileLists")),
                      QStringList({"c.pwl", "a.pwl"}));
            EXPECT_EQ(In<QLineEdit>(d, "edtDefFileList")->text(), QStringLiteral("a.pwl"));
            EXPECT_EQ(In<QLineEdit>(d, "edtDocType")->text(), QString());
            EXPECT_EQ(Items(In<QListWidget>(d, "lbxRegDocTypes")),
                      QStringList({QStringLiteral("報告書"), QStringLiteral("議事録")}));
        },
        LeftOpen::Cancels);
    EXPECT_EQ(Texts(), QStringList());
}

// Its rows are laid out as equally sized; a long name that does not sort last is still
// drawn whole.
TEST_F(SetupTest, ALongExistingListNameInTheMiddleIsDrawnWhole) {
    // The name sorts between a.pwl and b.pwl, since the full stop comes before m. It is thus
    // neither the first nor the last row, which a size taken from one end of the list would miss.
    const QString longName = QStringLiteral("a") + QString(60, u'm') + QStringLiteral(".pwl");
    WriteList(longName.toStdString(), {});
    StartWith(Block({}, "", {}));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
            QApplication::processEvents();
            auto* exist = In<QListWidget>(d, "lbxExistFileLists");
            ASSERT_EQ(exist->count(), 3);
            ASSERT_EQ(Items(exist).back(), QStringLiteral("b.pwl"));
            const int textWidth = exist->fontMetrics().horizontalAdvance(longName);
            // The text must be wider than the box, or the rows would be wide enough without any
            // measuring of the long name.
            ASSERT_GT(textWidth, exist->viewport()->width());
            // All rows share one width, so the short names too must have rows as wide as the
            // longest text.
            for (int row = 0; row < exist->count(); ++row)
                EXPECT_GE(exist->visualItemRect(exist->item(row)).width(), textWidth) << row;
        },
        LeftOpen::Cancels);
}

// The group's box, the register button, and how to offer something to register.
struct Group {
    // Lets one test body run on both groups, which differ only in where the entry to be registered
    // comes from. Call offer once per opened dialog: for the types it inserts text into the field,
    // and a second call would double it.
    const char* box;
    const char* registerButton;
    std::function<void(QDialog*)> offer;
};

// Row 0 of the existing lists is a.pwl when only the files from StartWith are there.
const Group ListsGroup{"lbxRegFileLists", "btnRegister",
                       [](QDialog* d) { Select(In<QListWidget>(d, "lbxExistFileLists"), 0); }};
const Group TypesGroup{"lbxRegDocTypes", "btnRegister2", [](QDialog* d) {
                           Type(In<QLineEdit>(d, "edtDocType"), QStringLiteral("報告書"));
                       }};

TEST_F(SetupTest, RegisterStopsAtSevenAndAcceptsTheSeventhEvenTwice) {
    // The sixth entry of each group equals what offer provides, so the seventh registration is a
    // duplicate as well.
    const std::vector<std::string> six = {"1.pwl", "2.pwl", "3.pwl", "4.pwl", "5.pwl", "a.pwl"};
    const std::vector<std::string> sixTypes = {"1", "2", "3", "4", "5", "報告書"};
    StartWith(Block(six, "", sixTypes));
    for (const Group& group : {ListsGroup, TypesGroup}) {
        SCOPED_TRACE(group.box);
        ClearMessages();
        RunModal(
            "OptionSetup1",
            [&](QDialog* d) {
                auto* box = In<QListWidget>(d, group.box);
                group.offer(d);
                Click(d, group.registerButton); // the sixth holds the same text already
                ASSERT_EQ(box->count(), 7);
                EXPECT_EQ(box->item(6)->text(), box->item(5)->text());
                EXPECT_EQ(Texts(), QStringList());

                const QStringList seven = Items(box);
                // The selection and the typed text survive the first registration, so a second
                // click offers the same entry again. Now the box is full: it must stay as it was,
                // and one message appears.
                Click(d, group.registerButton);
                EXPECT_EQ(Items(box), seven);
                EXPECT_EQ(Centered(), QStringList({messages::ListsFull}));
            },
            LeftOpen::Cancels);
    }
}

TEST_F(SetupTest, RegisterWithNothingOfferedSaysSo) {
    StartWith(Block({}, "", {}));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            Click(d, "btnRegister");
            EXPECT_EQ(In<QListWidget>(d, "lbxRegFileLists")->count(), 0);
            Click(d, "btnRegister2");
            EXPECT_EQ(In<QListWidget>(d, "lbxRegDocTypes")->count(), 0);
            // Both messages are expected together and in the order of the clicks, so each button
            // must give its own message and only one.
            EXPECT_EQ(Centered(),
                      QStringList({messages::NoListToRegister, messages::NoTypeEntered}));
        },
        LeftOpen::Cancels);
}

TEST_F(SetupTest, SelectionOperationsWithoutSelectionSayD) {
    StartWith(Block({"a.pwl", "b.pwl"}, "a.pwl", {"報告書", "議事録"}));
    // Every button that works on a selected row, with the box it belongs to. Nothing is selected
    // in a dialog that has just been opened, so all of them must refuse.
    const struct {
        const char* button;
        const char* box;
    } cases[] = {
        {"btnDelete", "lbxRegFileLists"},  {"BitBtnUp", "lbxRegFileLists"},
        {"BitBtnDown", "lbxRegFileLists"}, {"btnDefListName", "lbxRegFileLists"},
        {"btnDelete2", "lbxRegDocTypes"},  {"BitBtnUp2", "lbxRegDocTypes"},
        {"BitBtnDown2", "lbxRegDocTypes"},
    };
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            for (const auto& c : cases) {
                SCOPED_TRACE(c.button);
                ClearMessages();
                auto* box = In<QListWidget>(d, c.box);
                const QStringList before = Items(box);
                Click(d, c.button);
                // The buttons for the types give the same message as those for the lists.
                EXPECT_EQ(Centered(), QStringList({messages::NoRegisteredList}));
                EXPECT_EQ(Items(box), before);
                // Matters above all for btnDefListName, which without a selection must not empty
                // or replace the default name.
                EXPECT_EQ(In<QLineEdit>(d, "edtDefFileList")->text(), QStringLiteral("a.pwl"));
            }
        },
        LeftOpen::Cancels);
}

TEST_F(SetupTest, MovesCarryTheSelectionAndStopAtTheEnds) {
    StartWith(Block({"x", "y", "z"}, "", {"x", "y", "z"}));
    InEachGroup([&](QDialog* d, const Buttons& b, QListWidget* box) {
        // Starts at y in x, y, z. One step down gives x, z, y with the selection on row 2; the two
        // steps up later pass through x, y, z and end at y, x, z with row 0. The second step of a
        // pair works only because the selection moves along with the entry.
        Select(box, 1);
        Click(d, b.down);
        EXPECT_EQ(Items(box), QStringList({"x", "z", "y"}));
        EXPECT_EQ(SelectedRow(box), 2);
        Click(d, b.down); // already last
        EXPECT_EQ(Items(box), QStringList({"x", "z", "y"}));
        EXPECT_EQ(SelectedRow(box), 2);
        Click(d, b.up);
        Click(d, b.up);
        EXPECT_EQ(Items(box), QStringList({"y", "x", "z"}));
        EXPECT_EQ(SelectedRow(box), 0);
        Click(d, b.up); // already first
        EXPECT_EQ(Items(box), QStringList({"y", "x", "z"}));
        EXPECT_EQ(SelectedRow(box), 0);
        EXPECT_EQ(Texts(), QStringList());
    });
}

TEST_F(SetupTest, TheOnlyEntryDoesNotMove) {
    StartWith(Block({"x"}, "", {"x"}));
    InEachGroup([&](QDialog* d, const Buttons& b, QListWidget* box) {
        Select(box, 0);
        Click(d, b.up);
        Click(d, b.down);
        EXPECT_EQ(Items(box), QStringList({"x"}));
        EXPECT_EQ(SelectedRow(box), 0);
        EXPECT_EQ(Texts(), QStringList());
    });
}

TEST_F(SetupTest, DeleteLeavesNoSelectionAndClearNeedsNone) {
    StartWith(Block({"x", "y", "z"}, "", {"x", "y", "z"}));
    InEachGroup([&](QDialog* d, const Buttons& b, QListWidget* box) {
        Select(box, 1);
        Click(d, b.remove);
        EXPECT_EQ(Items(box), QStringList({"x", "z"}));
        // The row that moves up into the gap is not selected, so another click on the button would
        // not delete a second entry unasked.
        EXPECT_EQ(SelectedRow(box), -1);
        Click(d, b.clear);
        EXPECT_EQ(box->count(), 0);
        EXPECT_EQ(Texts(), QStringList());
    });
}

TEST_F(SetupTest, ApplyListsHandsTheEntriesOverAndKeepsTheCurrentName) {
    StartWith(Block({"b.pwl"}, "", {}));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            // Row 0 is a.pwl. It is registered after b.pwl, which shows that entries are added at
            // the end and not sorted.
            Select(In<QListWidget>(d, "lbxExistFileLists"), 0);
            Click(d, "btnRegister");
            Click(d, "btnApply");
            EXPECT_EQ(Items(Find<QComboBox>("cmbListName")), QStringList({"b.pwl", "a.pwl"}));
            // The main window's box is refilled while the dialog is still open, and its text must
            // stay on the list in use. That holds even after an empty list is applied, when the
            // text matches no entry.
            EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QStringLiteral("a.pwl"));

            Click(d, "btnClear");
            Click(d, "btnApply");
            EXPECT_EQ(Find<QComboBox>("cmbListName")->count(), 0);
            EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QStringLiteral("a.pwl"));
        },
        LeftOpen::Cancels);
    EXPECT_EQ(Texts(), QStringList());
    // Applying changes only the choices offered in the main window: the current list, the default
    // name and the file are as before.
    EXPECT_EQ(main->State.CurrentListName, "a.pwl");
    EXPECT_EQ(main->State.DefaultListName, "");
    EXPECT_EQ(ReadFile("Config.pwk"), Block({"b.pwl"}, "", {}));
}

TEST_F(SetupTest, ApplyTypesKeepsThePanelsType) {
    StartWith(Block({}, "", {"報告書", "議事録"}));
    // A text that is not among the entries shows whether refilling the box resets its edit field.
    Find<QComboBox>("cmbDocType")->setEditText(QStringLiteral("手書きの種類"));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            Select(In<QListWidget>(d, "lbxRegDocTypes"), 0);
            Click(d, "btnDelete2");
            Type(In<QLineEdit>(d, "edtDocType"), QStringLiteral("見積書"));
            Click(d, "btnRegister2");
            // Registering leaves the typed text in the field, which callers that type twice have
            // to allow for.
            EXPECT_EQ(In<QLineEdit>(d, "edtDocType")->text(), QStringLiteral("見積書"));
            Click(d, "btnApply2");
        },
        LeftOpen::Cancels);
    EXPECT_EQ(Items(Find<QComboBox>("cmbDocType")),
              QStringList({QStringLiteral("議事録"), QStringLiteral("見積書")}));
    EXPECT_EQ(Find<QComboBox>("cmbDocType")->currentText(), QStringLiteral("手書きの種類"));
    EXPECT_EQ(Texts(), QStringList());
}

TEST_F(SetupTest, SaveWritesTheThreeSettingsAndTheNextStartReadsThem) {
    StartWith(Block({"a.pwl"}, "", {"報告書"}));
    const int result =
        RunModal(
            "OptionSetup1",
            [&](QDialog* d) {
                // Row 1 of the existing lists is b.pwl. Once registered, it is also row 1 of the
                // registered lists, from where it is made the default.
                Select(In<QListWidget>(d, "lbxExistFileLists"), 1);
                Click(d, "btnRegister");
                Select(In<QListWidget>(d, "lbxRegFileLists"), 1);
                Click(d, "btnDefListName");
                EXPECT_EQ(In<QLineEdit>(d, "edtDefFileList")->text(), QStringLiteral("b.pwl"));
                Type(In<QLineEdit>(d, "edtDocType"), QStringLiteral("議事録"));
                Click(d, "btnRegister2");
                Click(d, "btnSave");
                EXPECT_FALSE(d->isVisible());
            },
            LeftOpen::Cancels)
            .result;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Texts(), QStringList());

    const std::string saved = ReadFile("Config.pwk");
    EXPECT_EQ(saved, Block({"a.pwl", "b.pwl"}, "b.pwl", {"報告書", "議事録"}));
    const std::vector<std::string> lines = Lines(saved);
    ASSERT_EQ(lines.size(), 30u);
    // These checks use fixed line numbers instead of Block, so an error in Block's layout cannot
    // hide the same error in the saved file: 1 is the second name, 2 the first unset one, 7 a
    // filler, 9 the default, 11 the second type and 29 the last line.
    EXPECT_EQ(lines[1], "b.pwl");
    EXPECT_EQ(lines[2], NotSet);
    EXPECT_EQ(lines[7], Free);
    EXPECT_EQ(lines[9], "b.pwl");
    EXPECT_EQ(lines[11], uitest::Sjis("議事録"));
    EXPECT_EQ(lines[29], Free);

    // Saving alone changes nothing in the running program.
    EXPECT_EQ(Items(Find<QComboBox>("cmbListName")), QStringList({"a.pwl"}));
    EXPECT_EQ(Items(Find<QComboBox>("cmbDocType")), QStringList({QStringLiteral("報告書")}));
    EXPECT_EQ(main->State.DefaultListName, "");
    EXPECT_EQ(main->State.CurrentListName, "a.pwl");

    // The first main window is destroyed before the next one starts, so everything seen from here
    // on comes from the files.
    main.reset();
    Start();
    EXPECT_EQ(Items(Find<QComboBox>("cmbListName")), QStringList({"a.pwl", "b.pwl"}));
    EXPECT_EQ(main->State.DefaultListName, "b.pwl");
    // The default name decides which list is opened at the start: a.pwl was in use before, b.pwl
    // is now.
    EXPECT_EQ(main->State.CurrentListName, "b.pwl");
    EXPECT_EQ(Items(Find<QComboBox>("cmbDocType")),
              QStringList({QStringLiteral("報告書"), QStringLiteral("議事録")}));
}

TEST_F(SetupTest, ReopeningAfterSaveWithoutApplyShowsTheMainWindowsSettings) {
    StartWith(Block({"a.pwl"}, "", {"報告書"}));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            Select(In<QListWidget>(d, "lbxExistFileLists"), 1);
            Click(d, "btnRegister");
            // The default field was empty, so the inserted text is the whole name. It is typed
            // here and not taken from a selected row.
            Type(In<QLineEdit>(d, "edtDefFileList"), QStringLiteral("b.pwl"));
            Click(d, "btnClear2");
            Click(d, "btnSave");
        },
        LeftOpen::Cancels);
    // The reopened dialog proves something only if the file really differs from the main window,
    // so the test stops here if it does not.
    ASSERT_EQ(ReadFile("Config.pwk"), Block({"a.pwl", "b.pwl"}, "b.pwl", {}));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            // Nothing was applied, so the main window still has its old entries, and the dialog
            // shows those rather than the saved ones.
            EXPECT_EQ(Items(In<QListWidget>(d, "lbxRegFileLists")), QStringList({"a.pwl"}));
            EXPECT_EQ(In<QLineEdit>(d, "edtDefFileList")->text(), QString());
            EXPECT_EQ(Items(In<QListWidget>(d, "lbxRegDocTypes")),
                      QStringList({QStringLiteral("報告書")}));
        },
        LeftOpen::Cancels);
}

TEST_F(SetupTest, SaveWithAnEmptyDefaultWritesNotSet) {
    StartWith(Block({"a.pwl"}, "a.pwl", {}));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            In<QLineEdit>(d, "edtDefFileList")->clear();
            Click(d, "btnSave");
        },
        LeftOpen::Cancels);
    const std::vector<std::string> lines = Lines(ReadFile("Config.pwk"));
    ASSERT_EQ(lines.size(), 30u);
    EXPECT_EQ(lines[0], "a.pwl");
    EXPECT_EQ(lines[9], NotSet);
}

TEST_F(SetupTest, ATypedDefaultIsSavedWithoutTest) {
    StartWith(Block({}, "", {}));
    RunModal(
        "OptionSetup1",
        [&](QDialog* d) {
            // No list of this name exists. The default is saved as typed, without a question or a
            // message.
            Type(In<QLineEdit>(d, "edtDefFileList"), QStringLiteral("どこにもない名前"));
            Click(d, "btnSave");
        },
        LeftOpen::Cancels);
    EXPECT_EQ(ReadFile("Config.pwk"), Block({}, "どこにもない名前", {}));
    EXPECT_EQ(Texts(), QStringList());
}

TEST_F(SetupTest, SaveAfterTheFileWasDeletedWritesAndSaysNothing) {
    StartWith(Block({"a.pwl"}, "", {}));
    const int result = RunModal(
                           "OptionSetup1",
                           [&](QDialog* d) {
                               RegisterType(d, QStringLiteral("報告書"));
                               // The file is there when the dialog opens and gone when it saves,
                               // with an edit pending so that there is something to save.
                               ASSERT_EQ(::unlink(PathOf("Config.pwk").c_str()), 0);
                               Click(d, "btnSave");
                           },
                           LeftOpen::Cancels)
                           .result;
    EXPECT_EQ(result, 1);
    EXPECT_FALSE(Exists("Config.pwk"));
    EXPECT_EQ(Texts(), QStringList());
}

TEST_F(SetupTest, AWriteErrorIsReportedAndTheDialogCloses) {
    StartWith(Block({}, "", {}));
    const int result = RunModal(
                           "OptionSetup1",
                           [&](QDialog* d) {
                               // A folder in the file's place cannot be written as the file.
                               ASSERT_EQ(::unlink(PathOf("Config.pwk").c_str()), 0);
                               std::filesystem::create_directory(PathOf("Config.pwk"));
                               Click(d, "btnSave");
                           },
                           LeftOpen::Cancels)
                           .result;
    // A failed write still closes the dialog with the result of a save, unlike a refused text or a
    // file changed elsewhere, which keep it open.
    EXPECT_EQ(result, 1);
    // Must stop the test on failure, since the next line reads the first message.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].kind, TestPlatform::Kind::Error);
}

TEST_F(SetupTest, CancelAndTheCloseBoxWriteNothingButKeepWhatWasApplied) {
    const std::string config = Block({"a.pwl"}, "", {});
    StartWith(config);
    const int cancelled = RunModal(
                              "OptionSetup1",
                              [&](QDialog* d) {
                                  Select(In<QListWidget>(d, "lbxExistFileLists"), 1);
                                  Click(d, "btnRegister");
                                  // Only the applied entry reaches the main window. Cancelling
                                  // afterwards neither takes it back nor writes it to the file.
                                  Click(d, "btnApply");
                                  Click(d, "btnCancel");
                              },
                              LeftOpen::Cancels)
                              .result;
    EXPECT_EQ(cancelled, 2);
    const int closed = RunModal(
                           "OptionSetup1",
                           [&](QDialog* d) {
                               // This edit is neither applied nor saved, so closing the window has
                               // to discard it without asking.
                               In<QLineEdit>(d, "edtDefFileList")->setText(QStringLiteral("b.pwl"));
                               d->close();
                           },
                           LeftOpen::Cancels)
                           .result;
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(ReadFile("Config.pwk"), config);
    EXPECT_EQ(Items(Find<QComboBox>("cmbListName")), QStringList({"a.pwl", "b.pwl"}));
}

TEST_F(SetupTest, TextThatCodePage932CannotHoldIsRefusedNamingTheField) {
    StartWith(Block({}, "", {"報告書"}));
    // Read back as the reference for every round: no refused text may change a single byte of the
    // file.
    const std::string config = ReadFile("Config.pwk");
    // A line break would split Config.pwk's lines and shift every setting after it.
    for (const char* typed : {"café", "報告😀", "memo\nb.pwl", "memo\x1a"}) {
        SCOPED_TRACE(typed);
        ClearMessages();
        const int result =
            RunModal(
                "OptionSetup1",
                [&](QDialog* d) {
                    auto* type = In<QLineEdit>(d, "edtDocType");
                    // The text is set directly, which replaces the whole field and so also what an
                    // earlier round or the main window left there.
                    type->setText(QString::fromUtf8(typed));
                    Click(d, "btnRegister2");
                    EXPECT_EQ(Items(In<QListWidget>(d, "lbxRegDocTypes")),
                              QStringList({QStringLiteral("報告書")}));
                    // Stops here if there is no message, as the next line reads the first one. The
                    // message has to name the field, because the same refusal exists for the
                    // default name below.
                    ASSERT_EQ(Centered().size(), 1);
                    EXPECT_TRUE(Centered()[0].contains(QStringLiteral("種類")))
                        << Centered()[0].toStdString();

                    // The message about the type is dropped, so the count after the save covers
                    // the default name alone. The refused type is still in its field but is not
                    // registered, and therefore the save does not complain about it.
                    ClearMessages();
                    In<QLineEdit>(d, "edtDefFileList")->setText(QString::fromUtf8(typed));
                    Click(d, "btnSave");
                    // A refused save leaves the dialog open so that the text can be corrected. The
                    // test then has to cancel, which gives the 2 expected at the end.
                    EXPECT_TRUE(d->isVisible());
                    ASSERT_EQ(Centered().size(), 1);
                    EXPECT_TRUE(Centered()[0].contains(QStringLiteral("デフォルト資料リスト")))
                        << Centered()[0].toStdString();
                    Click(d, "btnCancel");
                },
                LeftOpen::Cancels)
                .result;
        EXPECT_EQ(result, 2);
        EXPECT_EQ(ReadFile("Config.pwk"), config);
    }
}

TEST_F(SetupTest, TwoBlocksGiveMoreThanSevenAndSaveKeepsTheFirstSeven) {
    // The entries of both blocks are joined and the unset slots skipped: 5 and 4 names give 9, and
    // likewise for the types. The default name stands only in the second block.
    StartWith(Block({"1", "2", "3", "4", "5"}, "", {"t1", "t2", "t3", "t4", "t5"}) +
              Block({"6", "7", "8", "9"}, "a.pwl", {"t6", "t7", "t8", "t9"}));
    ASSERT_EQ(Find<QComboBox>("cmbListName")->count(), 9);
    const int result = RunModal(
                           "OptionSetup1",
                           [&](QDialog* d) {
                               for (const Group& group : {ListsGroup, TypesGroup}) {
                                   SCOPED_TRACE(group.box);
                                   ClearMessages();
                                   group.offer(d);
                                   Click(d, group.registerButton);
                                   // With nine entries already there, the limit must also hold for
                                   // a box that is beyond seven and not just exactly at it.
                                   EXPECT_EQ(In<QListWidget>(d, group.box)->count(), 9);
                                   EXPECT_EQ(Centered(), QStringList({messages::ListsFull}));
                               }
                               ClearMessages();
                               Click(d, "btnSave");
                           },
                           LeftOpen::Cancels)
                           .result;
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Texts(), QStringList());
    const std::string saved = ReadFile("Config.pwk");
    // Saving writes a single block again. Entries 8 and 9 are dropped without a message, and the
    // default name from the second block moves into the one that is left.
    EXPECT_EQ(Lines(saved).size(), 30u);
    EXPECT_EQ(saved, Block({"1", "2", "3", "4", "5", "6", "7"}, "a.pwl",
                           {"t1", "t2", "t3", "t4", "t5", "t6", "t7"}));
}

} // namespace

// Config.pwk changed by another writer while the dialog was open: the save writes nothing
// over it, shows what the file holds now and says so; saved again, the edits go on top.
TEST_F(SetupTest, ASaveOverSettingsChangedElsewhereWritesNothing) {
    // Differs from the starting file in name, default and type, so every field shown after the
    // refused save tells whose settings it holds.
    const std::string theirs = Block({"b.pwl"}, "b.pwl", {"議事録"});
    struct OtherWriter {
        const char* what;
        std::function<void()> write;
    };
    // Each writer leaves the same bytes but another trace on the file, so no single sign of a
    // change is enough to notice them all.
    const OtherWriter writers[] = {
        {"a text editor renames a new file into place",
         [&] {
             WriteFile("Config.new", theirs);
             // After the rename the path leads to a different file, while the one that was read
             // when the dialog opened is gone.
             ASSERT_EQ(::rename(PathOf("Config.new").c_str(), PathOf("Config.pwk").c_str()), 0);
         }},
        {"a program rewrites it in place, keeping its time",
         [&] {
             struct stat before {};
             ASSERT_EQ(::stat(PathOf("Config.pwk").c_str(), &before), 0);
             // Opened and truncated instead of replaced, so it remains the same file with new
             // contents.
             const int fd = ::open(PathOf("Config.pwk").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(::write(fd, theirs.data(), theirs.size()), ssize_t(theirs.size()));
             ::close(fd);
             // Puts the modification time back, so that it gives no hint. What still differs is
             // the change time, which utimensat cannot set back, and the size: the default b.pwl
             // has 5 bytes where NotSet had 6, so the file is one byte shorter.
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, PathOf("Config.pwk").c_str(), times, 0), 0);
         }},
        {"a second window saves its settings",
         [&] {
             // The stamp is read immediately before the write and handed to it, so this writer
             // knows the current file and its save is accepted. The dialog's own stamp is older by
             // then.
             const store::ListStamp read = store::ReadConfig(PathOf("Config.pwk"), {});
             store::WriteConfig(PathOf("Config.pwk"), {"b.pwl"}, "b.pwl",
                                {*codec::Encode(QStringLiteral("議事録"))}, read);
         }},
    };
    for (const OtherWriter& other : writers) {
        SCOPED_TRACE(other.what);
        StartWith(Block({"a.pwl"}, "", {}));
        const int result = RunModal(
                               "OptionSetup1",
                               [&](QDialog* d) {
                                   // The edit comes before the other write, so at the save there
                                   // are changes on both sides.
                                   RegisterType(d, QStringLiteral("報告書"));
                                   other.write();
                                   Click(d, "btnSave");
                                   // Stops the body if the dialog has closed, since everything
                                   // after it works on the open dialog.
                                   ASSERT_TRUE(d->isVisible()) << "closed as if saved";
                                   EXPECT_EQ(ReadFile("Config.pwk"), theirs);
                                   EXPECT_EQ(Items(In<QListWidget>(d, "lbxRegFileLists")),
                                             QStringList{QStringLiteral("b.pwl")});
                                   // The type registered before the refused save is no longer in
                                   // the box, so the user has to enter it again on top of the
                                   // loaded settings.
                                   EXPECT_EQ(Items(In<QListWidget>(d, "lbxRegDocTypes")),
                                             QStringList{QStringLiteral("議事録")});
                                   ASSERT_EQ(Centered().size(), 1);
                                   EXPECT_TRUE(Centered()[0].startsWith(
                                       QStringLiteral("設定ファイル Config.pwk は")));
                                   RegisterType(d, QStringLiteral("報告書"));
                                   // The second save succeeds because the dialog has meanwhile
                                   // taken over the state of the changed file. The result holds
                                   // their name, default and type, followed by the new type.
                                   Click(d, "btnSave");
                               },
                               LeftOpen::Cancels)
                               .result;
        EXPECT_EQ(result, 1);
        EXPECT_EQ(ReadFile("Config.pwk"), Block({"b.pwl"}, "b.pwl", {"議事録", "報告書"}));
        // The next round writes new files and starts its own main window, so this one has to be
        // gone first.
        main.reset();
    }
}
