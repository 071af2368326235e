#pragma once

#include <QString>

namespace kavrel {

class Session;

// The SSC-count dialog (object name frmSSCs) without its window: how many SSC units are
// connected, 1 to 32.
class SscCountDialogModel
{
public:
    explicit SscCountDialogModel(Session& s);

    static QString title() { return QStringLiteral("SSCs"); }
    static QString labelText() { return QStringLiteral("Number of SSCs Connected"); }
    int value() const { return value_; }
    void setValue(int units);
    // lblNumber: the slider's value.
    QString numberText() const { return QString::number(value_); }

    // OK: fewer units than before are confirmed first (Cancel keeps the
    // dialog open and returns false); then the count is stored.
    bool ok();
    // After the dialog has closed, by OK or Cancel: the table and the drag
    // panel follow the count (applyUnitCount).
    static void closed(Session& s);

private:
    Session& s_;
    int value_;
};

} // namespace kavrel
