#pragma once

#include "config/CaptionsDialogModel.h"

#include <QDialog>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace kavrel {

class Session;

// The captions dialog (object name frmServosCaption): eight caption boxes, each with a
// label repeating its text, for the unit chosen with the slider.
class CaptionsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit CaptionsDialog(Session& s, QWidget* parent = nullptr);

    CaptionsDialogModel& model() { return model_; }
    QLineEdit* captionBox(int k) const { return boxes_[static_cast<std::size_t>(k)]; }
    QLabel* moveLabel(int k) const { return labels_[static_cast<std::size_t>(k)]; }
    QSlider* slider() const { return slider_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

    // The labels grow to the longest caption of the units in use (within
    // the width of a caption box), the dialog widening by as much; a longer
    // caption is elided in the middle, its whole text the tooltip.
    static constexpr int LabelMaxTwips = 1815;

private:
    void showUnit();
    void fitLabels();

    CaptionsDialogModel model_;
    double dpi_;
    QWidget* frame_;
    std::array<QLineEdit*, 8> boxes_{};
    std::array<QLabel*, 8> labels_{};
    QSlider* slider_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace kavrel
