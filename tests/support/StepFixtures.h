#pragma once

#include "core/Session.h"

#include <QString>
#include <QStringList>

namespace kavrel::test {

// A table of recognisable steps for the editing tests: step i holds In "2",
// dT 10 * i and servo value 20 * i + servo row (within the default limits
// for up to 11 steps), so that its identity i can be
// read back from any servo cell; odd steps are labelled "L<i>".
inline void fillSteps(Session& s, int steps, int units = 1)
{
    StepTable& g = s.grid;
    g.setRowCount(4 + 8 * units);
    s.config.sscCount = static_cast<std::int16_t>(units);
    g.setColumnCount(steps + 2);
    for (int c = 1; c <= steps; ++c) {
        g.setCell(StepTable::HeaderRow, c,
                  StepTable::headerText(c, c % 2 ? QStringLiteral("L%1").arg(c) : QString()));
        g.setCell(StepTable::InRow, c, QStringLiteral("2"));
        g.setCell(StepTable::DtRow, c, QString::number(10 * c));
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, c, QString::number(20 * c + r));
    }
    for (int r = 0; r < g.rowCount(); ++r)
        g.setCell(r, steps + 1, QString());
    g.recomputeTotalTimes();
    g.setCursor(StepTable::InRow, 1);
    g.setSelection(StepTable::InRow, g.lastServoRow(), 1, 1);
}

// A table that cannot grow: one unit and as many steps as a table holds,
// every step In "2", dT "10" and servos 127 except the last, whose servos
// hold 140 + servo, so that a robot or a box showing any other column shows.
// The cursor stands on the last step's first servo row, which is also the
// current column.
inline void fillFullTable(Session& s)
{
    StepTable& g = s.grid;
    TableUpdate batch(g);
    g.setRowCount(4 + 8);
    s.config.sscCount = 1;
    g.setColumnCount(StepTable::MaxColumns);
    const int last = g.stepCount();
    g.setCell(StepTable::InRow, 1, QStringLiteral("2"));
    g.setCell(StepTable::DtRow, 1, QStringLiteral("10"));
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        g.setCell(r, 1, QStringLiteral("127"));
    for (int c = 2; c <= last; ++c)
        g.copyColumnRows(StepTable::InRow, g.lastServoRow(), 1, c);
    for (int c = 1; c <= last; ++c)
        g.setCell(StepTable::HeaderRow, c, QString::number(c));
    for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
        g.setCell(r, last, QString::number(140 + r - StepTable::FirstServoRow));
    g.recomputeTotalTimes();
    g.setCursor(StepTable::FirstServoRow, last);
    g.setSelection(StepTable::FirstServoRow, StepTable::FirstServoRow, last, last);
    s.currentColumn = last;
}

// Each step as "identity:label", identity read from the first servo row; a
// step whose servo rows disagree shows "?".
inline QStringList stepIds(const StepTable& g)
{
    QStringList out;
    for (int c = 1; c <= g.stepCount(); ++c) {
        const int id =
            (g.cell(StepTable::FirstServoRow, c).toInt() - StepTable::FirstServoRow) / 20;
        bool same = true;
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            same = same && g.cell(r, c) == QString::number(20 * id + r);
        out << (same ? QString::number(id) : QStringLiteral("?")) + u':' + g.label(c);
    }
    return out;
}

// Everything a user sees of the table, headers compared by number and label
// (a bare CR after the number is no difference).
inline QString tableImage(const StepTable& g)
{
    QString out = QString::number(g.columnCount()) + u'|';
    for (int c = 1; c < g.columnCount(); ++c) {
        out += g.cell(StepTable::HeaderRow, c).section(u'\r', 0, 0) + u'/' + g.label(c) + u'\t';
        out += g.rangeText(StepTable::InRow, c, g.lastServoRow(), c) + u'|';
    }
    return out;
}

// The invariants every column command leaves: headers numbered after their
// position, tT the running sum of dT, a blank trailing column.
inline bool consistent(const StepTable& g, QString* why = nullptr)
{
    double sum = 0;
    for (int c = 1; c <= g.stepCount(); ++c) {
        if (g.cell(StepTable::HeaderRow, c).section(u'\r', 0, 0) != QString::number(c)) {
            if (why)
                *why = QStringLiteral("header %1").arg(c);
            return false;
        }
        sum += g.cell(StepTable::DtRow, c).toDouble();
        if (qAbs(g.cell(StepTable::TtRow, c).toDouble() - sum / 100.0) > 1e-9) {
            if (why)
                *why = QStringLiteral("tT %1").arg(c);
            return false;
        }
    }
    for (int r = 0; r < g.rowCount(); ++r)
        if (!g.cell(r, g.trailingColumn()).isEmpty()) {
            if (why)
                *why = QStringLiteral("trailing row %1").arg(r);
            return false;
        }
    return true;
}

} // namespace kavrel::test
