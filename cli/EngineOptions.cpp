/*
 * Reads the options that the motion commands share and checks their values before they reach the
 * session or the caller's variable. A bad value gives one line on stderr and BadUsage.
 */
#include "cli/EngineOptions.h"

#include "core/Session.h"
#include "serial/Playback.h"

namespace kavrel::cli {

Option baudOption()
{
    return Option{"baud", "2400|9600", "line rate (default: the configuration's)"};
}

int applyBaud(Invocation& inv, Session& s)
{
    if (!inv.has("baud"))
        return Done;
    const QString v = inv.value("baud");
    if (v != u"2400" && v != u"9600")
        return inv.fail(QStringLiteral("--baud takes 2400 or 9600, not '%1'").arg(v), BadUsage);
    s.config.baudRate = v.toInt();
    return Done;
}

int loadConfigurationWithBaud(Invocation& inv, Session& s)
{
    // Applied here only to refuse a bad value before files are read; the load below can overwrite
    // the rate.
    if (applyBaud(inv, s) != Done)
        return BadUsage;
    if (const int code = loadConfiguration(inv, s); code != Done)
        return code;
    // The second pass makes --baud win over the configuration's rate; without it the option could
    // be lost.
    return applyBaud(inv, s);
}

int readLevel(Invocation& inv, int& level)
{
    if (!inv.has("level"))
        return Done;
    bool ok = false;
    const int v = inv.value("level").toInt(&ok);
    // Tests ok as well, since toInt gives 0 for text that is no number.
    if (!ok || v < 1 || v > 5)
        return inv.fail(QStringLiteral("--level takes 1 to 5, not '%1'").arg(inv.value("level")),
                        BadUsage);
    level = v;
    return Done;
}

QString streamSummary(qsizetype length, int baud)
{
    // Exactly the line Play shows, so that info and play agree to the
    // hundredth (276 bytes at 2400 baud are 1.15 s, not 1.14).
    return Playback::statistics(length, baud);
}

} // namespace kavrel::cli
