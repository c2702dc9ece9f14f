// The colours under the desktop's palette, the mark of a document that is gone, and a
// window that does not fit the screen.
#include "platform/Placement.h"
#include "tests/support/UiFixture.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QPixmap>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <cmath>
#include <cstdio>
#include <ostream>
#include <sys/stat.h>

namespace {

using uitest::Reg;

double Luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// How readable the text drawn on an image is: the best contrast of any pixel against
// the ground at the given point. An empty bar gives 1.
double TextContrast(const QImage& image, QPoint ground) {
    const QColor back = image.pixelColor(ground);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, Contrast(back, image.pixelColor(x, y)));
    return best;
}

QPalette DarkPalette() {
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(30, 30, 32));
    p.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
    p.setColor(QPalette::Text, QColor(230, 230, 230));
    p.setColor(QPalette::Button, QColor(55, 55, 58));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(30, 30, 32));
    p.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    return p;
}

class ThemeTest : public uitest::UiTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        UiTest::SetUp();
        saved_ = QApplication::palette();
        if (GetParam())
            QApplication::setPalette(DarkPalette());
    }
    void TearDown() override {
        UiTest::TearDown();
        QApplication::setPalette(saved_);
    }
    bool Dark() const { return GetParam(); }
    Reg RegNo(int i) const { return {"文書" + std::to_string(i) + ".txt", dir, "種類", "説明"}; }
    // Three registrations; the document of the second is gone.
    void StartWithOneGone() {
        PutShutter();
        WriteList("資料.pwl", {RegNo(1), RegNo(2), RegNo(3)});
        WriteFile(RegNo(1).fileName, "document");
        WriteFile(RegNo(3).fileName, "document");
        Start();
        ClearMessages();
    }
    // The window's picture at a point of a control.
    static QPoint At(QWidget* control, QPoint local, QWidget* window) {
        return control->mapTo(window, local);
    }

private:
    QPalette saved_;
};

TEST_P(ThemeTest, ListAreaRowsAndSignsStayReadable) {
    StartWithOneGone();
    QTest::mouseClick(main->RowTypeEdits[0], Qt::LeftButton, {}, QPoint(10, 10));
    QWidget* window = main.get();
    QScrollArea* list = Find<QScrollArea>("sbxDocList");
    QLabel* drop = Find<QLabel>("Label5");
    QLabel* total = Find<QLabel>("StatusBar1Panel2");
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    const auto pixel = [&](QWidget* control, QPoint local) {
        return shot.pixelColor(At(control, local, window) * dpr);
    };
    const QColor listArea = pixel(list->viewport(), QPoint(300, 250)); // below the rows
    const QColor selected = pixel(main->RowPanels[0], QPoint(47, 12));
    const QColor unselected = pixel(main->RowPanels[1], QPoint(47, 12));
    const QColor dropGround = pixel(drop, QPoint(1, 1));
    if (!Dark()) {
        // The layout's own colours.
        EXPECT_EQ(listArea, QColor(166, 202, 240));
        EXPECT_EQ(selected, QColor(0, 0, 255));
        EXPECT_EQ(dropGround, QColor(Qt::white));
    } else {
        EXPECT_LT(listArea.lightness(), 128);
        EXPECT_EQ(selected, main->SelectionColour());
        EXPECT_EQ(dropGround, DarkPalette().color(QPalette::Base));
    }
    EXPECT_EQ(unselected, main->palette().color(QPalette::Window));
    EXPECT_GT(Contrast(selected, unselected), 1.5);
    EXPECT_GT(Contrast(listArea, unselected), 1.2);

    // Each text against its own ground, as drawn.
    const struct {
        const char* what;
        QWidget* control;
    } texts[] = {
        {"drop sign", drop},
        {"status total", total},
        {"row number", main->RowNoEdits[0]},
        {"row file name", main->RowFilenameEdits[0]},
        {"missing file name", main->RowFilenameEdits[1]},
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        const QImage image = t.control->grab().toImage();
        EXPECT_GT(TextContrast(image, QPoint(image.width() - 3, image.height() / 2)), 4.5);
    }
    // The shield, as the rows are rebuilt under it.
    QWidget* shield = Find<QWidget>("pnlShield");
    shield->show();
    const QImage shieldImage = shield->grab().toImage();
    shield->hide();
    EXPECT_GT(TextContrast(shieldImage, QPoint(20, 20)), Dark() ? 4.5 : 1.5);

    // On a real X server the picture of the real window agrees.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
        // The server's picture is the one last flushed to it.
        main->repaint();
        QGuiApplication::sync();
        QProcess import;
        import.start(
            QStringLiteral("import"),
            {QStringLiteral("-window"), QString::number(main->winId()), QStringLiteral("png:-")});
        ASSERT_TRUE(import.waitForFinished(30000));
        QImage real;
        ASSERT_TRUE(real.loadFromData(import.readAllStandardOutput(), "PNG"));
        const auto realPixel = [&](QWidget* control, QPoint local) {
            return real.pixelColor(At(control, local, window) * dpr);
        };
        EXPECT_EQ(realPixel(list->viewport(), QPoint(300, 250)), listArea);
        EXPECT_EQ(realPixel(main->RowPanels[0], QPoint(47, 12)), selected);
        EXPECT_EQ(realPixel(drop, QPoint(1, 1)), dropGround);
    }
}

TEST_P(ThemeTest, DocumentThatIsGoneIsMarkedAndNothingChanges) {
    StartWithOneGone();
    const std::string bytes = ReadFile("資料.pwl");
    const QColor text = main->RowFilenameEdits[0]->palette().color(QPalette::Text);
    QLineEdit* gone = main->RowFilenameEdits[1];
    EXPECT_EQ(gone->toolTip(), QStringLiteral("ファイルが見つかりません"));
    const QColor mark = gone->palette().color(QPalette::Text);
    EXPECT_NE(mark, text);
    EXPECT_GT(mark.red(), mark.green() + 60); // red-ish
    if (Dark()) {
        EXPECT_GT(mark.lightness(), 150);
    }
    EXPECT_GT(Contrast(mark, gone->palette().color(QPalette::Base)), 4.5);
    for (const int row : {0, 2}) {
        EXPECT_TRUE(main->RowFilenameEdits[row]->toolTip().isEmpty());
        EXPECT_EQ(main->RowFilenameEdits[row]->palette().color(QPalette::Text), text);
    }
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(ReadFile("資料.pwl"), bytes);
    EXPECT_EQ(main->FRowCount, 3);

    // Each rebuild looks again: the document back, the mark gone; a folder is no document.
    WriteFile(RegNo(2).fileName, "document");
    std::remove(PathOf(RegNo(3).fileName).c_str());
    ASSERT_EQ(mkdir(PathOf(RegNo(3).fileName).c_str(), 0755), 0);
    Trigger("DataListRefresh1");
    EXPECT_TRUE(main->RowFilenameEdits[1]->toolTip().isEmpty());
    EXPECT_EQ(main->RowFilenameEdits[1]->palette().color(QPalette::Text), text);
    EXPECT_EQ(main->RowFilenameEdits[2]->toolTip(), QStringLiteral("ファイルが見つかりません"));
    EXPECT_EQ(ReadFile("資料.pwl"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Palettes, ThemeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Dark" : "Light"; });

class ScreenTest : public uitest::UiTest {};

TEST_F(ScreenTest, WindowThatDoesNotFitScrollsAndKeepsItsStatusBar) {
    PutShutter();
    WriteList("資料.pwl", {{"a.txt", dir, "t", "m"}});
    Start();
    const QSize fixed = main->size();
    QWidget* content = Find<QWidget>("centralwidget");

    // Room enough: nothing changes.
    main->FitToScreen(QRect(QPoint(0, 0), platform::placement::Frame(*main).size()));
    EXPECT_EQ(main->findChild<QScrollArea*>("scrCentral"), nullptr);
    EXPECT_EQ(main->size(), fixed);

    // Half the height: the window keeps to it, its content scrolls.
    const QRect small(0, 0, 960, fixed.height() / 2);
    main->FitToScreen(small);
    QApplication::processEvents();
    auto* scroller = main->findChild<QScrollArea*>("scrCentral");
    ASSERT_NE(scroller, nullptr);
    EXPECT_LE(platform::placement::Frame(*main).height(), small.height());
    EXPECT_LE(platform::placement::Frame(*main).width(), small.width());
    EXPECT_EQ(scroller->widget(), content);
    EXPECT_EQ(content->size(), QSize(632, 535)); // the layout stays as it is
    QStatusBar* status = Find<QStatusBar>("StatusBar1");
    EXPECT_TRUE(status->isVisible());
    EXPECT_LE(status->mapTo(main.get(), QPoint(0, status->height())).y(), main->height());
    // The whole content can be reached, and is not cut at the side.
    QScrollBar* bar = scroller->verticalScrollBar();
    EXPECT_TRUE(bar->isVisible());
    bar->setValue(bar->maximum());
    EXPECT_EQ(content->mapTo(scroller->viewport(), QPoint(0, content->height())).y(),
              scroller->viewport()->height());
    EXPECT_GE(scroller->viewport()->width(), content->width());
}

} // namespace
