#pragma once

#include "core/StepTable.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <initializer_list>

namespace kavrel::test {

// One step column of a block as tests write it: In code, dT and the servo
// positions from servo 0 up; servos not given take `rest`.
struct StepColumn
{
    QString in;
    QString dt;
    QList<int> servos;
    int rest = 50;
};

// The selection text of rows 1..3 + 8 x units over the given columns, as the
// table gives it: TAB between cells, CR between rows, no final CR.
inline QString blockText(const QList<StepColumn>& columns, int units = 1)
{
    QStringList rows;
    const int servoCount = 8 * units;
    QStringList in, dt, tt;
    for (const auto& c : columns) {
        in << c.in;
        dt << c.dt;
        tt << QString();
    }
    rows << in.join(u'\t') << dt.join(u'\t') << tt.join(u'\t');
    for (int s = 0; s < servoCount; ++s) {
        QStringList r;
        for (const auto& c : columns)
            r << QString::number(s < c.servos.size() ? c.servos[s] : c.rest);
        rows << r.join(u'\t');
    }
    return rows.join(u'\r');
}

// Servo commands 255, servo, position for each (servo, position) pair.
inline QByteArray commands(std::initializer_list<QPair<int, int>> list)
{
    QByteArray out;
    for (const auto& [s, p] : list) {
        out.append(char(255));
        out.append(char(s));
        out.append(char(p));
    }
    return out;
}

inline QByteArray holds(int count, int servo, int position)
{
    QByteArray out;
    for (int i = 0; i < count; ++i) {
        out.append(char(255));
        out.append(char(servo));
        out.append(char(position));
    }
    return out;
}

// Gives the grid one step per code (header = step number, In = code, servos
// "127") and a blank trailing column. The cursor and selection stay put.
inline void setSteps(StepTable& g, const QStringList& codes)
{
    g.setColumnCount(int(codes.size()) + 2);
    for (int i = 1; i <= codes.size(); ++i) {
        g.setCell(StepTable::HeaderRow, i, QString::number(i));
        g.setCell(StepTable::InRow, i, codes[i - 1]);
        for (int r = StepTable::FirstServoRow; r <= g.lastServoRow(); ++r)
            g.setCell(r, i, QStringLiteral("127"));
    }
}

inline QStringList inRow(const StepTable& g)
{
    QStringList out;
    for (int i = 1; i <= g.stepCount(); ++i)
        out << g.cell(StepTable::InRow, i);
    return out;
}

} // namespace kavrel::test
