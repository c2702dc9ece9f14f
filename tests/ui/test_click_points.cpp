// The places the paint timer clicks still hit the controls they are named after: a moved
// control would otherwise leave the benchmark clicking beside it.
#include "bench/ClickPoints.h"
#include "tests/support/UiFixture.h"

#include <QTest>
#include <QToolButton>

namespace {

class ClickPointsTest : public uitest::UiTest, public ::testing::WithParamInterface<int> {};

// The control is the widget the window shows at (x, y), or one of its ancestors.
bool Hits(const QWidget& window, int x, int y, const QWidget* control) {
    for (const QWidget* hit = window.childAt(x, y); hit; hit = hit->parentWidget())
        if (hit == control)
            return true;
    return false;
}

TEST_P(ClickPointsTest, EachPointHitsItsControl) {
    PutShutter();
    WriteList("資料.pwl", uitest::Regs(GetParam()));
    Start();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    ASSERT_EQ(main->FRowCount, GetParam());
    const struct {
        const char* name;
        int x, y;
        const QWidget* control;
    } points[] = {
        {"step up", StepUpX, StepUpY, Find<QToolButton>("updDocNoUp")},
        {"step down", StepUpX, StepDownY, Find<QToolButton>("updDocNoDown")},
        {"document select", DocSelectX, DocSelectY, Find<QPushButton>("btnDocSelect")},
        {"list-name arrow", ListNameX, ListNameY, Find<QComboBox>("cmbListName")},
        {"last row", LastRowX, LastRowY, main->RowFilenameEdits[GetParam() - 1]},
    };
    for (const auto& point : points)
        EXPECT_TRUE(Hits(*main, point.x, point.y, point.control))
            << point.name << " at " << point.x << "," << point.y << " hits "
            << (main->childAt(point.x, point.y)
                    ? main->childAt(point.x, point.y)->objectName().toStdString()
                    : std::string("nothing"));
}

// The command figures run on 24 registrations, the sound figure on 25.
INSTANTIATE_TEST_SUITE_P(Registrations, ClickPointsTest, ::testing::Values(24, 25));

} // namespace
