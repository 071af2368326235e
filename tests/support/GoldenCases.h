#pragma once

#include <QDir>
#include <QStringList>

namespace kavrel::test {

// The case folders of a golden set under tests/data (such as "export"),
// sorted by name; never empty for a set that exists.
inline QStringList goldenCases(const char* set)
{
    return QDir(QStringLiteral(KAVREL_TEST_DATA "/") + QLatin1String(set))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace kavrel::test
