#pragma once

#include "support/TestFiles.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace kavrel::test {

// How a run of the built kavrel-cli ended: its exit code (-1 when it had not
// finished within a minute, -2 when it crashed) and what it wrote.
struct CliResult
{
    int code;
    QString out;
    QString err;
};

// Starts kavrel-cli with its configuration folder in configHome, so that the
// user's own configuration is never read or written.
inline void startCli(QProcess& p, const QString& configHome, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KAVREL_CLI_PATH), args);
}

inline CliResult runCli(const QString& configHome, const QStringList& args)
{
    QProcess p;
    startCli(p, configHome, args);
    if (!p.waitForFinished(60000))
        return {-1, {}, QStringLiteral("did not finish")};
    if (p.exitStatus() != QProcess::NormalExit)
        return {-2, {}, QStringLiteral("crashed")};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace kavrel::test
