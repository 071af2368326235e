/*
 * Builds a fixed-size white dialog in its constructor and paints the logo and coloured lines
 * behind the child widgets. Positions are given in twips and turned into pixels with dpi_, which
 * the constructor reads once and paintEvent uses again, so the painted parts and the widgets share
 * one scale. The two static functions compose the label texts, which are set at construction.
 */
#include "ui/AboutBox.h"

#include "core/Session.h"
#include "ui/Artwork.h"
#include "ui/Twips.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace kavrel {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About Kavrel 3.0"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setModal(true);
    // Must be set before the first px() call, which reads it through this. Without a screen, 96 is
    // used.
    dpi_ = screen() ? screen()->logicalDotsPerInchX() : 96.0;
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    // At 96 dpi a pixel is 15 twips, so this gives 446 by 311 pixels.
    setFixedSize(px(6690), px(4665));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    label_ = new QLabel(text(), this);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A disabled label is drawn in the palette's disabled text colour.
    label_->setEnabled(false);
    QFont f = label_->font();
    // The label's own family stays second in the list, as the fallback where the first is not
    // installed.
    f.setFamilies({QStringLiteral("MS Sans Serif"), f.family()});
    f.setPointSizeF(9.75);
    label_->setFont(f);
    label_->setGeometry(px(2640), px(120), px(3735), px(2160));

    // Below the decorative lines: the platform the program runs on and its
    // licence.
    platform_ = new QLabel(platformText(), this);
    platform_->setObjectName(QStringLiteral("lblPlatform"));
    platform_->setWordWrap(true);
    platform_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    platform_->setGeometry(px(240), px(2790), px(6210), px(1320));

    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    ok_->setDefault(true);
    ok_->setGeometry(px(4680), px(4200), px(1695), px(375));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
}

QString AboutBox::text()
{
    return programTitle() + u'\n' + u'\n' +
           QStringLiteral("Sends motion sequences, step by step or as a whole, to the serial "
                          "servo controllers (SSC) of a robot.");
}

QString AboutBox::platformText()
{
    // The three values go in with a single arg() call, so a '%' sequence inside the version is not
    // taken for a placeholder. QT_VERSION_STR is fixed at build time while qVersion() asks the
    // loaded library, so the two can differ.
    return QStringLiteral("Version %1 for Linux, built with Qt %2, running on Qt %3.\n\n"
                          "Free software: you may share and change it under the GNU General "
                          "Public License, version 3 or any later version. It comes with no "
                          "warranty.")
        .arg(QCoreApplication::applicationVersion().isEmpty()
                 ? QStringLiteral("3.0")
                 : QCoreApplication::applicationVersion(),
             QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()));
}

void AboutBox::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    auto px = [this](int t) { return twips::toPixels(t, dpi_); };
    artwork::paintLogo(p, QRectF(px(240), px(600), px(810), px(1035)));
    // Two decorative lines across the middle, 7 pixels wide.
    const int y = px(2400);
    // At 96 dpi y is 160: the lines cover rows 160 to 166 and 174 to 180, between the upper label
    // ending at 152 and the platform text starting at 186. Their thickness and spacing do not
    // follow the dpi.
    p.fillRect(QRect(0, y, width(), 7), QColor(0, 160, 0));
    p.fillRect(QRect(0, y + 14, width(), 7), QColor(255, 220, 0));
}

} // namespace kavrel
