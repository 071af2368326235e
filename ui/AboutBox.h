#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kavrel {

// The About box: logo, the program title with a line about what it does, two
// decorative lines, the version, the platform and the licence, and an OK
// button. Fixed size, white.
class AboutBox : public QDialog
{
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    static QString text();
    // The version, the Qt it was built with and runs on, and the licence.
    static QString platformText();
    QLabel* label() const { return label_; }
    QPushButton* okButton() const { return ok_; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QLabel* label_;
    QLabel* platform_;
    QPushButton* ok_;
    double dpi_;
};

} // namespace kavrel
