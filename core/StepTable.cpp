#include "core/StepTable.h"

#include "core/Numbers.h"

#include <cmath>
#include <utility>

namespace kavrel {

StepTable::StepTable() : TextTable(12, 3, {HeaderRow, DtRow, TtRow})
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
    setCursor(InRow, 1);
    setSelection(InRow, lastServoRow(), 1, 1);
}

QString StepTable::label(int col) const
{
    const QString h = cell(HeaderRow, col);
    const qsizetype cr = h.indexOf(u'\r');
    return cr < 0 ? QString() : h.mid(cr + 1);
}

QString StepTable::headerText(int col, const QString& label)
{
    if (label.isEmpty())
        return QString::number(col);
    return QString::number(col) + u'\r' + label;
}

void StepTable::recomputeTotalTimes()
{
    TableUpdate batch(*this);
    // The running sum is kept in whole hundredths, which a double holds
    // exactly, and turned into seconds only for printing: adding 0.01 s step
    // by step would drift into the 15th digit within a few dozen steps
    // (sixty steps of 10 would end at 5.99999999999999).
    // A dT that is not a number counts as 0.
    double hundredths = 0;
    const int n = stepCount();
    for (int i = 1; i <= n; ++i) {
        const QAnyStringView dt = cellView(DtRow, i);
        if (const auto digits = num::readPlainDigits(dt)) {
            hundredths += *digits;
        } else {
            const auto v = num::readPrefixed(cell(DtRow, i));
            hundredths += v ? std::floor(*v) : 0.0;
        }
        setCell(TtRow, i, num::formatHundredths(hundredths));
    }
}

void StepTable::parkLabels(int strt, int nd)
{
    TableUpdate batch(*this);
    for (int i = strt; i <= nd; ++i)
        setCell(TtRow, i, label(i));
}

void StepTable::restoreLabels(int strt, int nd)
{
    TableUpdate batch(*this);
    for (int i = strt; i <= nd; ++i)
        setCell(HeaderRow, i, headerText(i, cell(TtRow, i)));
}

void StepTable::renumberHeaders(int strt, int nd)
{
    TableUpdate batch(*this);
    for (int i = strt; i <= nd; ++i)
        setCell(HeaderRow, i, headerText(i, label(i)));
}

QString StepTable::rangeTextWithLabels(int r1, int c1, int r2, int c2) const
{
    if (r1 > r2)
        std::swap(r1, r2);
    if (c1 > c2)
        std::swap(c1, c2);
    if (r1 > TtRow || r2 < TtRow)
        return rangeText(r1, c1, r2, c2);
    std::vector<QString> labels;
    labels.reserve(static_cast<std::size_t>(c2 - c1 + 1));
    for (int c = c1; c <= c2; ++c)
        labels.push_back(c >= 1 && c <= stepCount() ? label(c) : cell(TtRow, c));
    return rangeText(r1, c1, r2, c2, TtRow, labels);
}

} // namespace kavrel
