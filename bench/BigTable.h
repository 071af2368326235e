#pragma once

#include "core/Frontend.h"
#include "core/Session.h"

#include <QFile>
#include <QRegularExpression>
#include <malloc.h>

namespace kavrel::bench {

// The benchmarks' table: 32 units (260 rows) by `steps` steps (2,000 unless
// told; the largest table has 32,765), every tenth step labelled, servo
// values spread over 0..255.
struct BigTable
{
    static constexpr int Steps = 2000;
    static constexpr int MaxSteps = 32765;

    HeadlessFrontend ui;
    Session s{ui.frontend()};
    int steps;

    explicit BigTable(int stepCount = Steps) : steps(stepCount)
    {
        StepTable& g = s.grid;
        g.setRowCount(StepTable::MaxRows);
        g.setColumnCount(steps + 2);
        s.config.sscCount = 32;
        for (int c = 1; c <= steps; ++c) {
            g.setCell(StepTable::HeaderRow, c,
                      StepTable::headerText(c, c % 10 ? QString() : QStringLiteral("pose")));
            g.setCell(StepTable::InRow, c, QStringLiteral("2"));
            g.setCell(StepTable::DtRow, c, QString::number(10 + c % 90));
            for (int r = StepTable::FirstServoRow; r < StepTable::MaxRows; ++r)
                g.setCell(r, c, QString::number((r * 7 + c) % 256));
        }
        g.recomputeTotalTimes();
    }
};

// The process's resident memory in MB (VmRSS), after handing freed memory
// back to the system so that what is left is what is in use.
inline double residentMB()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray all = f.readAll();
    const qsizetype at = all.indexOf("VmRSS:");
    if (at < 0)
        return 0;
    const qsizetype end = all.indexOf('\n', at);
    const QByteArray kb = all.mid(at + 6, end - at - 6).replace("kB", "").trimmed();
    return kb.toDouble() / 1024.0;
}

} // namespace kavrel::bench
