/*
 * Builds the dialog's widgets at fixed places and ties them to its model. Moving the slider writes
 * the value to the model and then reads the number's text back from it, so the label shows the
 * model's wording and not the slider's raw value. OK asks the model first, while Cancel only
 * rejects and does not tell the model.
 */
#include "ui/SscCountDialog.h"

#include "core/RobotConfig.h"
#include "ui/DialogMetrics.h"

#include <QLabel>
#include <QPushButton>
#include <QSlider>

namespace kavrel {

SscCountDialog::SscCountDialog(Session& s, QWidget* parent) : QDialog(parent), model_(s)
{
    setObjectName(QStringLiteral("frmSSCs"));
    setWindowTitle(SscCountDialogModel::title());
    setFont(dialogmetrics::controlFont());
    const double dpi = dialogmetrics::dpiOf(parent ? *parent : *this);

    label_ = new QLabel(SscCountDialogModel::labelText(), this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setFont(dialogmetrics::labelFont());
    dialogmetrics::place(label_, dpi, 360, 240, 3135, 300);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("sldSSCs"));
    slider_->setRange(1, RobotConfig::Units);
    slider_->setPageStep(1);
    slider_->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected, so showing the starting value does not write it back
    // to the model; the number label below takes its first text from the model itself.
    slider_->setValue(model_.value());
    dialogmetrics::place(slider_, dpi, 240, 720, 2775, 495);
    number_ = new QLabel(model_.numberText(), this);
    number_->setObjectName(QStringLiteral("lblNumber"));
    number_->setFont(dialogmetrics::labelFont());
    dialogmetrics::place(number_, dpi, 3120, 840, 420, 300);
    connect(slider_, &QSlider::valueChanged, this, [this](int v) {
        model_.setValue(v);
        number_->setText(model_.numberText());
    });

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    dialogmetrics::place(ok_, dpi, 3600, 360, 1815, 375);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cmdCancel"));
    cancel_->setAutoDefault(false);
    dialogmetrics::place(cancel_, dpi, 3600, 840, 1815, 375);
    connect(ok_, &QPushButton::clicked, this, [this] {
        // When the model's ok() returns false, the dialog stays open with the slider as it was.
        if (model_.ok())
            accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    dialogmetrics::makeToolWindow(*this, dpi, 5805, 1545, 0);
}

} // namespace kavrel
