/*
 * Edits servo captions eight at a time, with CaptionsDialogModel deciding what text is kept.
 * Typing runs from a box through setBox to the label beside it and lays the dialog out again.
 * Moving the slider changes the model's unit and then refills the boxes from the model. OK calls
 * the model's ok() before the dialog closes; Cancel closes without that call.
 */
#include "ui/CaptionsDialog.h"

#include "core/StepTable.h"
#include "ui/CaptionFit.h"
#include "ui/DialogMetrics.h"
#include "ui/Twips.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace kavrel {

CaptionsDialog::CaptionsDialog(Session& s, QWidget* parent)
    : QDialog(parent), model_(s), dpi_(dialogmetrics::dpiOf(parent ? *parent : *this))
{
    setObjectName(QStringLiteral("frmServosCaption"));
    setWindowTitle(model_.title());
    setFont(dialogmetrics::controlFont());
    const double dpi = dpi_;

    auto* frame = new QGroupBox(QStringLiteral("Servos Caption"), this);
    frame_ = frame;
    frame->setObjectName(QStringLiteral("Frame1"));
    dialogmetrics::place(frame, dpi, 240, 240, 2415, 3375);
    for (int k = 0; k < 8; ++k) {
        auto* box = new QLineEdit(frame);
        box->setObjectName(QStringLiteral("captionBoxes_%1").arg(k));
        dialogmetrics::place(box, dpi, 480, 240 + 360 * k, 1815, 345);
        auto* label = new QLabel(frame);
        label->setObjectName(QStringLiteral("unitLabels_%1").arg(k));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        dialogmetrics::place(label, dpi, 30, 360 + 360 * k, 420, 255);
        connect(box, &QLineEdit::textChanged, this, [this, k, box, label](const QString& t) {
            // The model may alter the typed text. The nested call made by setText ends once setBox
            // returns its argument unchanged, and it also does the fitLabels that this outer call
            // skips.
            const QString kept = model_.setBox(k, t);
            if (kept != t) {
                // setText leaves the cursor at the end of the line, so its place is saved
                // beforehand and put back.
                const int pos = box->cursorPosition();
                box->setText(kept); // runs this handler again with the kept text
                box->setCursorPosition(pos);
                return;
            }
            fitLabels();
        });
        boxes_[static_cast<std::size_t>(k)] = box;
        labels_[static_cast<std::size_t>(k)] = label;
    }

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("sldSSC"));
    slider_->setRange(1, model_.sliderMaximum());
    slider_->setValue(model_.sliderValue());
    slider_->setEnabled(model_.sliderEnabled());
    slider_->setPageStep(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    dialogmetrics::place(slider_, dpi, 2880, 1440, 1935, 375);
    slider_->installEventFilter(this);
    // Connected after the range and value are set, so building the slider does not call
    // setSliderValue.
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        model_.setSliderValue(v);
        showUnit();
    });

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    dialogmetrics::place(ok_, dpi, 3000, 360, 1695, 375);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cmdCancel"));
    // With autoDefault off here, Enter in a caption box presses OK rather than Cancel.
    cancel_->setAutoDefault(false);
    dialogmetrics::place(cancel_, dpi, 3000, 840, 1695, 375);
    connect(ok_, &QPushButton::clicked, this, [this] {
        model_.ok();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    dialogmetrics::makeToolWindow(*this, dpi, 4935, 3825, 0);
    // Filling a box can fire its handler, which calls fitLabels, so the frame, slider and buttons
    // must exist by now. The separate fitLabels call covers the case where the texts are empty and
    // no handler fires.
    showUnit();
    fitLabels();
}

void CaptionsDialog::fitLabels()
{
    // The design: labels 420 twips wide, the boxes from 480, the frame 2415
    // wide; whatever the labels need beyond that widens the frame and moves
    // the slider and the buttons to the right.
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    // A disabled slider means one unit, so eight rows are measured; with two units it is sixteen.
    const int units = model_.sliderEnabled() ? model_.sliderMaximum() : 1;
    QStringList captions;
    for (int r = StepTable::FirstServoRow; r < StepTable::FirstServoRow + 8 * units; ++r)
        captions << model_.captionWork(r);
    // The boxes are measured too, so the width suits the text on screen whatever captionWork
    // returns for those rows.
    for (const QLineEdit* b : boxes_)
        captions << b->text();
    const QFontMetrics fm = labels_[0]->fontMetrics();
    const int labelWidth =
        captionfit::width(fm, captions, fm.averageCharWidth(), px(420), px(LabelMaxTwips));
    // Not negative, as px(420) is the lower bound of labelWidth. At 96 dpi the label is 28 to 121
    // pixels wide, so grow runs from 0 to 93. Positions below are design values plus grow, so
    // repeated calls do not drift.
    const int grow = labelWidth - px(420);
    for (int k = 0; k < 8; ++k) {
        QLabel* l = labels_[static_cast<std::size_t>(k)];
        l->setGeometry(px(30), px(360 + 360 * k), labelWidth, px(255));
        // The label must have its new geometry first, because show measures the room inside it.
        captionfit::show(l, boxes_[static_cast<std::size_t>(k)]->text());
        boxes_[static_cast<std::size_t>(k)]->move(px(480) + grow, px(240 + 360 * k));
    }
    frame_->resize(px(2415) + grow, frame_->height());
    slider_->move(px(2880) + grow, slider_->y());
    ok_->move(px(3000) + grow, ok_->y());
    cancel_->move(px(3000) + grow, cancel_->y());
    setFixedWidth(px(4935) + grow);
}

void CaptionsDialog::showUnit()
{
    for (int k = 0; k < 8; ++k)
        boxes_[static_cast<std::size_t>(k)]->setText(model_.box(k));
}

bool CaptionsDialog::eventFilter(QObject* watched, QEvent* e)
{
    // The edits of the unit shown are kept before the slider moves.
    if (watched == slider_ && e->type() == QEvent::FocusIn)
        model_.getData();
    return QDialog::eventFilter(watched, e);
}

} // namespace kavrel
