#include "ui/ElidedLabel.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using namespace kavrel;

class tst_ElidedLabel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsWhatFits_data();
    void showsWhatFits();
};

void tst_ElidedLabel::showsWhatFits_data()
{
    QTest::addColumn<bool>("framed");
    QTest::addColumn<int>("extra"); // pixels wider than the whole text needs
    QTest::addColumn<bool>("elided");
    QTest::newRow("framed, room to spare") << true << 40 << false;
    QTest::newRow("framed, a little short") << true << -8 << true;
    QTest::newRow("framed, far too narrow") << true << -200 << true;
    QTest::newRow("plain, room to spare") << false << 40 << false;
    QTest::newRow("plain, a little short") << false << -8 << true;
}

// A text that fits shows whole and has no tooltip; one that does not shows
// up to an ellipsis, and hovering gives the whole text. text() is always the
// whole text.
void tst_ElidedLabel::showsWhatFits()
{
    QFETCH(bool, framed);
    QFETCH(int, extra);
    QFETCH(bool, elided);
    const QString text = QStringLiteral("Stopped at step 115 of 777 (18.5 s of 150.8 s). The robot "
                                        "holds between steps 115 and 116.");
    ElidedLabel label(text);
    label.setTextFormat(Qt::PlainText);
    if (framed) {
        label.setFrameShape(QFrame::StyledPanel);
        label.setFrameShadow(QFrame::Sunken);
    }
    // The width QLabel asks for to show the whole text.
    const int whole = label.sizeHint().width();
    label.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label.resize(std::max(whole + extra, 1), label.sizeHint().height());
    label.show();
    QVERIFY(QTest::qWaitForWindowExposed(&label));

    QCOMPARE(label.text(), text);
    QCOMPARE(label.isElided(), elided);
    const QString shown = label.shownText();
    if (elided) {
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(text.startsWith(shown.chopped(1)));
    } else {
        QCOMPARE(shown, text);
    }
    // Painted elided, the picture differs from the whole text cut off.
    if (elided && extra > -100) {
        QLabel cut(text);
        cut.setTextFormat(Qt::PlainText);
        cut.setFrameShape(label.frameShape());
        cut.setFrameShadow(label.frameShadow());
        cut.setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        cut.resize(label.size());
        QVERIFY(label.grab().toImage() != cut.grab().toImage());
    }

    QHelpEvent hover(QEvent::ToolTip, label.rect().center(),
                     label.mapToGlobal(label.rect().center()));
    QApplication::sendEvent(&label, &hover);
    if (elided)
        QTRY_COMPARE(QToolTip::text(), text);
    else
        QVERIFY(QToolTip::text().isEmpty());
    QToolTip::hideText();
    QTRY_VERIFY(QToolTip::text().isEmpty());
}

QTEST_MAIN(tst_ElidedLabel)
#include "tst_elidedlabel.moc"
