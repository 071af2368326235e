/*
 * Cuts the text at its first "|" and first "!" into topic and item, accepting empty parts.
 */
#include "remote/LinkInfo.h"

namespace kavrel {

std::optional<LinkTarget> parseLinkInfo(const QString& info)
{
    const qsizetype bar = info.indexOf(u'|');
    const qsizetype bang = info.indexOf(u'!');
    if (bang >= 0) {
        if (bar < 0 || bar > bang)
            return std::nullopt;
        LinkTarget t;
        const QString document = info.mid(bar + 1, bang - bar - 1);
        const qsizetype bracket = document.indexOf(u'[');
        t.topic = info.left(bar + 1) + (bracket >= 0 ? document.mid(bracket) : document);
        // Later "!" signs stay in the item: "A|B!C!D" gives the item "C!D".
        t.item = info.mid(bang + 1);
        return t;
    }
    if (bar >= 0)
        return LinkTarget{info, QString()};
    return std::nullopt;
}

} // namespace kavrel
