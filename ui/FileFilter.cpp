/*
 * Splits a '|' separated filter into description and pattern pairs for Qt, and strips leading dots
 * from suffixes.
 */
#include "ui/FileFilter.h"

namespace kavrel {

QStringList qtNameFilters(const QString& filter)
{
    QStringList out;
    const QStringList parts = filter.split(u'|');
    // Splitting an empty string still yields one part, which would come out as the entry "* (*)".
    if (filter.trimmed().isEmpty())
        return out;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QString patternText = i + 1 < parts.size() ? parts[i + 1] : QStringLiteral("*");
        QStringList patterns;
        for (const QString& p : patternText.split(u';', Qt::SkipEmptyParts)) {
            const QString t = p.trimmed();
            if (t.isEmpty())
                continue;
            patterns << (t == u"*.*" ? QStringLiteral("*") : t);
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        // An entry without a description is named by its patterns: "|*.a;*.b" becomes "*.a *.b
        // (*.a *.b)".
        const QString name = description.isEmpty() ? patterns.join(u' ') : description;
        out << name + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return out;
}

QString plainSuffix(const QString& suffix)
{
    QString s = suffix.trimmed();
    // Repeated dots go too, and "." alone gives an empty suffix.
    while (s.startsWith(u'.'))
        s.remove(0, 1);
    return s;
}

} // namespace kavrel
