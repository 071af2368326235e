#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavrel {

// The About box (frmAbout): logo, two decorative lines, the program title with
// a line about what it does, and an OK button. Fixed size, white.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    static QString text();
    QLabel* label() const { return label_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* label_;
    QPushButton* ok_;
    double dpi_;
};

} // namespace kavrel
