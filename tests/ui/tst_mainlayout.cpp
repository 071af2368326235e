/*
 * Checks the arithmetic of MainLayout::resized, which turns a previous geometry and the window's
 * inner size into a new geometry in twips. Table rows cover ordinary sizes and both sides of the
 * limits, each starting from a default Geometry. A separate test feeds results back in, to show
 * that a round trip ends where it began.
 */
#include "ui/MainLayout.h"

#include <QTest>

using kavrel::MainLayout;

class tst_MainLayout : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resized_data();
    void resized();
    void designSizeGivesDesignGeometry();
};

void tst_MainLayout::resized_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("gridLeft");
    QTest::addColumn<int>("gridWidth");
    QTest::addColumn<int>("gridHeight");
    QTest::addColumn<int>("moveHeight");

    // Start geometry: the design one (left 2640, 5895 x 4095, Move 3810).
    QTest::newRow("larger window fills to 75 twips from the edges")
        << 12000 << 9000 << false << 2640 << 12000 - 2640 - 75 << 9000 - 390 - 2520 - 75 << 3810;
    // The grid gets 4000 - 390 - 2520 - 75 = 1015 and the Move frame 75 more, 1090. In the larger
    // window the same sum would exceed 3810, so the frame stays at that.
    QTest::newRow("short window shrinks the Move frame with the grid")
        << 9000 << 4000 << false << 2640 << 9000 - 2640 - 75 << 4000 - 390 - 2520 - 75
        << 4000 - 390 - 2520 - 75 + 75;
    QTest::newRow("below the grid's top the height stays")
        << 9000 << 2900 << false << 2640 << 9000 - 2640 - 75 << 4095 << 3810;
    QTest::newRow("exactly at the grid's top the height stays")
        << 9000 << 2520 + 390 + 75 << false << 2640 << 9000 - 2640 - 75 << 4095 << 3810;
    QTest::newRow("one twip of room")
        << 9000 << 2520 + 390 + 76 << false << 2640 << 9000 - 2640 - 75 << 1 << 76;
    // 2716 - 2640 - 75 leaves 1, which is not accepted as a width, though the row above accepts 1
    // as a height. The next row shows 2 being accepted.
    QTest::newRow("narrow window at 2716 keeps the width")
        << 2716 << 9000 << false << 2640 << 5895 << 9000 - 390 - 2520 - 75 << 3810;
    QTest::newRow("2717 twips leave a grid of two twips")
        << 2717 << 9000 << false << 2640 << 2 << 9000 - 390 - 2520 - 75 << 3810;
    QTest::newRow("automatic link spans the width with 25 twips margin")
        << 10000 << 9000 << true << 0 << 10000 - 25 << 9000 - 390 - 2520 - 75 << 3810;
    // 20 - 25 is negative, so the old width stays, while the grid still moves to the left edge.
    QTest::newRow("automatic link in a tiny window keeps the width")
        << 20 << 9000 << true << 0 << 5895 << 9000 - 390 - 2520 - 75 << 3810;
}

void tst_MainLayout::resized()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, automatic);
    MainLayout::Input in;
    in.innerWidth = width;
    in.innerHeight = height;
    in.linkAutomatic = automatic;
    const MainLayout::Geometry g = MainLayout::resized(MainLayout::Geometry{}, in);
    QTEST(g.gridLeft, "gridLeft");
    QTEST(g.gridWidth, "gridWidth");
    QTEST(g.gridHeight, "gridHeight");
    QTEST(g.moveHeight, "moveHeight");
    QCOMPARE(g.gridTop, 2520);
}

void tst_MainLayout::designSizeGivesDesignGeometry()
{
    MainLayout::Input in;
    in.innerWidth = MainLayout::DesignInnerWidth;
    in.innerHeight = MainLayout::DesignInnerHeight;
    QCOMPARE(MainLayout::resized(MainLayout::Geometry{}, in), MainLayout::Geometry{});

    // Growing and shrinking back returns to the same geometry.
    MainLayout::Input big = in;
    big.innerWidth += 3000;
    big.innerHeight += 2000;
    const auto grown = MainLayout::resized(MainLayout::Geometry{}, big);
    // Starts from the grown geometry, so any value wrongly carried over from it would show.
    QCOMPARE(MainLayout::resized(grown, in), MainLayout::Geometry{});

    // Leaving the automatic link state puts the grid back at its design left.
    MainLayout::Input link = in;
    link.linkAutomatic = true;
    const auto wide = MainLayout::resized(MainLayout::Geometry{}, link);
    QCOMPARE(wide.gridLeft, 0);
    QCOMPARE(MainLayout::resized(wide, in), MainLayout::Geometry{});
}

// Only numbers are computed, so no GUI application is created.
QTEST_GUILESS_MAIN(tst_MainLayout)
#include "tst_mainlayout.moc"
