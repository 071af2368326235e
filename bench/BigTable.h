#pragma once

#include "core/Frontend.h"
#include "core/Session.h"

namespace kavrel::bench {

// The benchmarks' table: the largest in use, 32 units (260 rows) by 2,000
// steps, every tenth step labelled, servo values spread over 0..255.
struct BigTable
{
    static constexpr int Steps = 2000;

    HeadlessFrontend ui;
    Session s{ui.frontend()};

    BigTable()
    {
        StepTable& g = s.grid;
        g.setRowCount(StepTable::MaxRows);
        g.setColumnCount(Steps + 2);
        s.config.sscCount = 32;
        for (int c = 1; c <= Steps; ++c) {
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

} // namespace kavrel::bench
