/*
 * Builds the same values twice, once as a QJsonObject tree and once through JsonWriter calls, and
 * compares the two results byte for byte. QJsonObject keeps its keys sorted, whatever the order of
 * insertion, so the writer calls must name their keys in alphabetical order. A value added to one
 * side needs its twin at the matching place on the other.
 */
#include "cli/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel::cli;

// The JSON text info writes as it goes is the one QJsonDocument would write
// for the same values.
class tst_JsonWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesWhatJsonDocumentWrites();
};

void tst_JsonWriter::writesWhatJsonDocumentWrites()
{
    // Texts with every kind of character: the escaped ones, control codes,
    // DEL, Latin-1, wider ones, a surrogate pair and a lone surrogate.
    const QString texts[] = {QString(),
                             QStringLiteral("plain"),
                             QStringLiteral("q\"b\\s/"),
                             QString::fromUtf16(u"\b\f\n\r\t\x01\x1f\x7f"),
                             QString::fromUtf16(u"caf\u00e9 \u00ff \u03a9 \U0001F600"),
                             QString(QChar(0xd800)) + u'x' + QChar(0xdc00)};
    // Covers signed zero, whole numbers, fractions and both ends of the exponent form; 1e21 is
    // beyond a 64-bit integer.
    const double numbers[] = {0, -0.0, 3, -2.5, 0.1, 41936.438, 1e21, 1e-7};

    QJsonObject doc;
    QJsonArray list;
    for (const QString& t : texts)
        list.append(QJsonObject{{QStringLiteral("text"), t}, {QStringLiteral("size"), t.size()}});
    doc.insert(QStringLiteral("list"), list);
    QJsonArray values;
    for (const double v : numbers)
        values.append(v);
    values.append(true);
    // A default QJsonValue is null, the partner of json.null() below.
    values.append(QJsonValue());
    values.append(QJsonArray());
    values.append(QJsonObject());
    doc.insert(QStringLiteral("values"), values);
    doc.insert(QStringLiteral("empty"), QJsonArray());
    doc.insert(QStringLiteral("nested"),
               QJsonObject{{QStringLiteral("a"), QJsonObject{{QStringLiteral("b"), false}}}});

    QString written;
    {
        QTextStream out(&written);
        JsonWriter json(out);
        json.beginObject();
        json.key(u"empty").beginArray();
        json.endArray();
        json.key(u"list").beginArray();
        for (const QString& t : texts) {
            json.beginObject();
            // Sizes count UTF-16 units: the fifth text gives 11, as U+1F600 takes two. "size"
            // sorts before "text", so it is written first here.
            json.key(u"size").number(static_cast<int>(t.size()));
            json.key(u"text").text(t);
            json.endObject();
        }
        json.endArray();
        json.key(u"nested").beginObject();
        json.key(u"a").beginObject();
        json.key(u"b").boolean(false);
        json.endObject();
        json.endObject();
        json.key(u"values").beginArray();
        for (const double v : numbers)
            json.number(v);
        json.boolean(true);
        json.null();
        json.beginArray();
        json.endArray();
        json.beginObject();
        json.endObject();
        json.endArray();
        json.endObject();
    }
    // Indented makes line breaks and indentation part of the comparison, down to the line break at
    // the end.
    QCOMPARE(written.toUtf8(), QJsonDocument(doc).toJson(QJsonDocument::Indented));
}

QTEST_GUILESS_MAIN(tst_JsonWriter)
#include "tst_jsonwriter.moc"
