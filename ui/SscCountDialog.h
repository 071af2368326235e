/*
 * Declares a dialog that holds its model by value, so the model lives exactly as long as the
 * dialog.
 */
#pragma once

#include "config/SscCountDialogModel.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QSlider;

namespace kavrel {

class Session;

// The SSC-count dialog (object name frmSSCs): a slider from 1 to 32 units.
class SscCountDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SscCountDialog(Session& s, QWidget* parent = nullptr);

    SscCountDialogModel& model() { return model_; }
    QSlider* slider() const { return slider_; }
    QLabel* numberLabel() const { return number_; }
    QLabel* label() const { return label_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

private:
    SscCountDialogModel model_;
    // The constructor creates these five widgets with the dialog as parent, which deletes them;
    // the pointers own nothing.
    QLabel* label_;
    QSlider* slider_;
    QLabel* number_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

} // namespace kavrel
