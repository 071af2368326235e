#include "ui/CaptionsDialog.h"

#include "ui/DialogMetrics.h"

#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

namespace kavrel {

CaptionsDialog::CaptionsDialog(Session& s, QWidget* parent) : QDialog(parent), model_(s)
{
    setObjectName(QStringLiteral("frmServosCaption"));
    setWindowTitle(model_.title());
    setFont(dialogmetrics::controlFont());
    const double dpi = dialogmetrics::dpiOf(parent ? *parent : *this);

    auto* frame = new QGroupBox(QStringLiteral("Servos Caption"), this);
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
            const QString kept = model_.setBox(k, t);
            if (kept != t) {
                const int pos = box->cursorPosition();
                box->setText(kept); // runs this handler again with the kept text
                box->setCursorPosition(pos);
                return;
            }
            label->setText(kept);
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
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        model_.setSliderValue(v);
        showUnit();
    });

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    dialogmetrics::place(ok_, dpi, 3000, 360, 1695, 375);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cmdCancel"));
    cancel_->setAutoDefault(false);
    dialogmetrics::place(cancel_, dpi, 3000, 840, 1695, 375);
    connect(ok_, &QPushButton::clicked, this, [this] {
        model_.ok();
        accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    showUnit();
    dialogmetrics::makeToolWindow(*this, dpi, 4935, 3825, 0);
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
