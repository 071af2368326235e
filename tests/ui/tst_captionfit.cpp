#include "core/Session.h"
#include "support/DialogWindowRig.h"
#include "support/FakeFrontend.h"
#include "ui/CaptionsDialog.h"
#include "ui/DragPanelWidget.h"
#include "ui/GridDialog.h"
#include "ui/GridView.h"
#include "ui/MainWindow.h"
#include "ui/Twips.h"
#include "ui/ValueGridView.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <functional>

using namespace kavrel;

namespace {

// Hides any tooltip and waits until it is gone, so that the next one read is new.
bool noToolTip()
{
    QToolTip::hideText();
    return QTest::qWaitFor([] { return QToolTip::text().isEmpty(); });
}

} // namespace

// Servo captions where the window names the servos: the step table's caption
// column, the drag panel's labels and the labels of the "Caption..." dialog.
// Each shows a caption whole, or, beyond its widest, elided in the middle with
// the whole caption as its tooltip; two servos never look the same.
class tst_CaptionFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void captionsShown_data();
    void captionsShown();

private:
    void openCaptions(std::function<void(CaptionsDialog&)> drive);

    test::DialogWindowRig rig;
    test::FakeFrontend& fake = rig.fake;
    MemoryClipboard& clipboard = rig.clipboard;
    std::function<void(QDialog&)>& drive_ = rig.drive;
    MainWindow* w = nullptr;
};

void tst_CaptionFit::init()
{
    QVERIFY(rig.open());
    w = rig.window.get();
}

void tst_CaptionFit::cleanup()
{
    rig.close();
    w = nullptr;
}

void tst_CaptionFit::openCaptions(std::function<void(CaptionsDialog&)> drive)
{
    drive_ = [drive](QDialog& d) { drive(static_cast<CaptionsDialog&>(d)); };
    w->action(Control::CaptionsDialog)->trigger();
}

void tst_CaptionFit::captionsShown_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("whole");
    QTest::newRow("names of two words") << u"Shoulder L"_qs << u"Shoulder R"_qs << true;
    QTest::newRow("longer than the room")
        << u"Left shoulder rotation servo of the upper arm, front"_qs
        << u"Left shoulder rotation servo of the upper arm, back"_qs << false;
}

void tst_CaptionFit::captionsShown()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, whole);
    // Typed into the dialog, the two captions of servos 1 and 2 are shown there.
    QStringList faults; // everything that is cut or alike, reported at the end
    auto checkLabel = [&](const QLabel* l, const QString& caption, QStringList& into) {
        if (whole && (l->text() != caption || l->sizeHint().width() > l->width()))
            into << l->objectName() + u" cuts "_qs + caption;
        if (!whole && (l->text() == caption || l->toolTip() != caption ||
                       l->fontMetrics().horizontalAdvance(l->text()) > l->width() ||
                       !l->text().contains(QChar(0x2026))))
            into << l->objectName() + u" does not elide "_qs + caption;
    };
    openCaptions([&](CaptionsDialog& c) {
        c.captionBox(0)->clear();
        QTest::keyClicks(c.captionBox(0), first);
        c.captionBox(1)->clear();
        QTest::keyClicks(c.captionBox(1), second);
        checkLabel(c.moveLabel(0), first, faults);
        checkLabel(c.moveLabel(1), second, faults);
        if (!c.isVisible())
            faults << u"the dialog closed while its labels grew"_qs;
        if (c.moveLabel(0)->text() == c.moveLabel(1)->text())
            faults << u"the dialog's labels look the same"_qs;
        c.okButton()->click();
    });
    QCOMPARE(w->session().config.captions[4], first);

    // Opened again, the dialog fits its labels to the stored captions.
    openCaptions([&](CaptionsDialog& c) {
        checkLabel(c.moveLabel(0), first, faults);
        checkLabel(c.moveLabel(1), second, faults);
    });

    // The drag panel.
    DragPanelWidget* panel = w->dragPanel();
    checkLabel(panel->label(0), first, faults);
    checkLabel(panel->label(1), second, faults);
    if (panel->label(0)->text() == panel->label(1)->text())
        faults << u"the drag labels look the same"_qs;
    for (int i = 0; i < 8; ++i)
        if (panel->label(i)->geometry().intersects(panel->bar(i)->geometry()) ||
            !panel->rect().contains(panel->bar(i)->geometry()))
            faults << panel->bar(i)->objectName() + u" is not beside its label"_qs;

    // The step table's caption column (servo rows 4 and 5 are view rows 3 and 4).
    GridView* view = w->gridView();
    QHeaderView* h = view->verticalHeader();
    const int maxWidth = twips::toPixels(GridView::CaptionColumnMaxTwips, w->dpi());
    if (whole && h->sizeHint().width() > h->width())
        faults << u"the caption column cuts its captions"_qs;
    if (!whole && h->width() != maxWidth)
        faults << u"the caption column is not at its widest"_qs;
    const QImage strip = h->grab().toImage();
    auto rowImage = [&](int row) {
        return strip.copy(
            QRect(0, h->sectionViewportPosition(row), h->width(), h->sectionSize(row)));
    };
    if (rowImage(3) == rowImage(4))
        faults << u"the caption column shows servos 1 and 2 alike"_qs;
    QVERIFY(noToolTip());
    const QPoint at(h->width() / 2, h->sectionViewportPosition(3) + h->sectionSize(3) / 2);
    QHelpEvent help(QEvent::ToolTip, at, h->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(h->viewport(), &help);
    if (QToolTip::text() != (whole ? QString() : first))
        faults << u"the caption's tooltip is \""_qs + QToolTip::text() + u'"';
    QVERIFY(noToolTip());

    // The grid dialogs keep their columns: a caption too long for the caption
    // column is elided in the middle, its tooltip whole, and servos 1 and 2
    // still look different there.
    drive_ = [&](QDialog& d) {
        auto* g = qobject_cast<GridDialog*>(&d);
        QHeaderView* vh = g->grid()->verticalHeader();
        const QImage captions = vh->grab().toImage();
        auto servo = [&](int row) {
            return captions.copy(
                QRect(0, vh->sectionViewportPosition(row), vh->width(), vh->sectionSize(row)));
        };
        if (servo(0) == servo(1))
            faults << d.objectName() + u" shows servos 1 and 2 alike"_qs;
        if (!noToolTip())
            faults << u"a tooltip stays"_qs;
        const QPoint p(vh->width() / 2, vh->sectionViewportPosition(0) + vh->sectionSize(0) / 2);
        QHelpEvent tip(QEvent::ToolTip, p, vh->viewport()->mapToGlobal(p));
        QCoreApplication::sendEvent(vh->viewport(), &tip);
        const bool cut = vh->fontMetrics().horizontalAdvance(first) >= vh->width();
        if (cut && QToolTip::text() != first)
            faults << d.objectName() + u" has no tooltip for a cut caption"_qs;
        if (!cut && !QToolTip::text().isEmpty())
            faults << d.objectName() + u" has a tooltip for a whole caption"_qs;
    };
    for (Control c : {Control::LimitsDialog, Control::HomeDialog, Control::VelocityDialog})
        w->action(c)->trigger();
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u", "_qs)));
}

QTEST_MAIN(tst_CaptionFit)
#include "tst_captionfit.moc"
