#include "cli/EngineOptions.h"

#include "core/Numbers.h"
#include "core/Session.h"

#include <cmath>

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

QString streamSummary(qsizetype length, int baud)
{
    // Ten bit times per byte, cut to hundredths; both numbers are shown as
    // single precision values.
    const double seconds = std::floor(static_cast<double>(length) * 10.0 / baud * 100.0) / 100.0;
    return QStringLiteral("Sequence time: ") + num::formatSingle(static_cast<float>(seconds)) +
           QStringLiteral(" seconds. Lenght :") + num::formatSingle(static_cast<float>(length)) +
           QStringLiteral(" characters.");
}

} // namespace kavrel::cli
