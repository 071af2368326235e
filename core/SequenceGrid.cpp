/*
 * Sets up the smallest step table and derives its header and time cells. A header cell holds the
 * column number and, after a carriage return, an optional label; label and headerText are the two
 * directions of that format. The tT row doubles as a parking place for labels, so timeCalc has to
 * run afterwards to bring the times back.
 */
#include "core/SequenceGrid.h"

#include "core/Numbers.h"

#include <cmath>

namespace kavrel {

SequenceGrid::SequenceGrid() : TextTable(12, 3)
{
    setCell(InRow, 0, QStringLiteral("In"));
    setCell(DtRow, 0, QStringLiteral("dT"));
    setCell(TtRow, 0, QStringLiteral("tT"));
    for (int r = FirstServoRow; r < rowCount(); ++r)
        setCell(r, 0, QString::number(r - 3));
    setCell(HeaderRow, 1, QStringLiteral("1"));
    setCell(InRow, 1, QStringLiteral("2"));
    for (int r = FirstServoRow; r < rowCount(); ++r)
        setCell(r, 1, QStringLiteral("127"));
    setCursor(1, 1);
    setSelection(1, 11, 1, 1);
}

QString SequenceGrid::label(int col) const
{
    const QString& h = cell(HeaderRow, col);
    // "4" gives an empty label; "4", a carriage return and "Wave" give "Wave".
    const qsizetype cr = h.indexOf(u'\r');
    return cr < 0 ? QString() : h.mid(cr + 1);
}

QString SequenceGrid::headerText(int col, const QString& label)
{
    if (label.isEmpty())
        return QString::number(col);
    return QString::number(col) + u'\r' + label;
}

void SequenceGrid::timeCalc()
{
    TableUpdate batch(*this);
    // The running sum stays in double precision; printing it with at most 15
    // significant digits hides the binary noise (0.1 + 0.2 prints 0.3).
    // A dT that is not a number counts as 0.
    double sum = 0;
    const int n = stepCount();
    for (int i = 1; i <= n; ++i) {
        // dT counts whole hundredths of a second, fractions dropped: 50 and then 25.7 give tT 0.5
        // and 0.75.
        const auto v = num::readPrefixed(cell(DtRow, i));
        const double dt = v ? std::floor(*v) : 0.0;
        sum += dt * 0.01;
        setCell(TtRow, i, num::formatDouble(sum));
    }
}

void SequenceGrid::headToCol3(int strt, int nd)
{
    TableUpdate batch(*this);
    for (int i = strt; i <= nd; ++i)
        setCell(TtRow, i, label(i));
}

// Numbers come from the present column, so a label parked in column 3 and since moved to 5 gets
// header number 5.
void SequenceGrid::col3ToHead(int strt, int nd)
{
    TableUpdate batch(*this);
    for (int i = strt; i <= nd; ++i)
        setCell(HeaderRow, i, headerText(i, cell(TtRow, i)));
}

} // namespace kavrel
