/*
 * Builds a dialog around an editable value grid, with instructions above it, buttons, and a menu
 * for copy, paste and help. Controls are first placed at their design positions in twips and then
 * corrected in pixels: the instruction label may push things down, and a small screen may take
 * rows from the grid. The window size is fixed after both corrections. Copy and paste go through
 * model_, while OK and Help call the functions given by the creator.
 */
#include "ui/GridDialog.h"

#include "config/ValueGrid.h"
#include "ui/DialogMetrics.h"
#include "ui/Twips.h"
#include "ui/ValueGridView.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kavrel {

GridDialog::GridDialog(ValueGrid& grid, const Layout& layout, std::function<bool()> ok,
                       std::function<void()> help, QWidget* parent)
    : QDialog(parent), model_(grid), dpi_(dialogmetrics::dpiOf(parent ? *parent : *this))
{
    setObjectName(layout.objectName);
    setWindowTitle(layout.title);
    setFont(dialogmetrics::controlFont());

    bar_ = new QMenuBar(this);
    QMenu* edit = bar_->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mnuEdit"));
    copy_ = edit->addAction(QStringLiteral("Copy"));
    copy_->setObjectName(QStringLiteral("mnuCopy"));
    copy_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    paste_ = edit->addAction(QStringLiteral("Paste"));
    paste_->setObjectName(QStringLiteral("mnuPaste"));
    paste_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    help_ = bar_->addAction(QStringLiteral("Help"));
    help_->setObjectName(QStringLiteral("mnuHelp"));
    // The shortcuts work wherever the focus is in the dialog.
    addAction(copy_);
    addAction(paste_);

    body_ = new QWidget(this);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    // The layout keeps the menu bar outside body_, so positions inside body_ count from below the
    // menu.
    lay->setMenuBar(bar_);
    lay->addWidget(body_);

    auto place = [this](QWidget* w, const QRect& r) {
        dialogmetrics::place(w, dpi_, r.left(), r.top(), r.width(), r.height());
    };
    label_ = new QLabel(layout.instructions, body_);
    label_->setObjectName(QStringLiteral("Label1"));
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setFont(dialogmetrics::labelFont());
    place(label_, layout.label);

    view_ = new ValueGridView(grid, body_);
    place(view_, layout.grid);
    view_->applyMetrics(dpi_, layout.grid.width(), layout.reserved);

    ok_ = new QPushButton(QStringLiteral("OK"), body_);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    // Neither button is an auto-default one, so Enter pressed in the grid does not close the
    // dialog.
    ok_->setAutoDefault(false);
    place(ok_, layout.ok);
    cancel_ = new QPushButton(layout.cancelCaption, body_);
    cancel_->setObjectName(QStringLiteral("cmdCancel"));
    cancel_->setAutoDefault(false);
    place(cancel_, layout.cancel);

    connect(copy_, &QAction::triggered, this, [this] { model_.copy(); });
    connect(paste_, &QAction::triggered, this, [this] {
        // The paste goes through the model and not the view, so the view has to be refreshed to
        // show it.
        model_.paste();
        view_->refresh();
    });
    // Both ok and help must hold a function, as calling an empty std::function throws.
    connect(help_, &QAction::triggered, this, [help] { help(); });
    connect(ok_, &QPushButton::clicked, this, [this, ok] {
        // The view is refreshed whatever the answer, so changes made by ok() to the values show
        // up; on false the dialog stays open.
        const bool accepted = ok();
        view_->refresh();
        if (accepted)
            accept();
    });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    // The instructions are wrapped in whatever font the desktop has: when they
    // need more height than the design gives them, the label grows and every
    // control below it, and the dialog, move down by as much.
    const int extra = label_->heightForWidth(label_->width()) - label_->height();
    if (extra > 0) {
        // Taken before the label grows; otherwise a control between the old and the new bottom
        // edge would not be moved.
        const int labelBottom = label_->geometry().bottom();
        label_->resize(label_->width(), label_->height() + extra);
        for (QWidget* w : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w != label_ && w->y() > labelBottom)
                w->move(w->x(), w->y() + extra);
    }
    const int menuBar = bar_->sizeHint().height();
    const int designHeight = twips::toPixels(layout.height, dpi_) + menuBar + std::max(extra, 0);
    // Runs before makeToolWindow, because the fixed window height must already leave out the rows
    // given up.
    const int shrink = fitGridToScreen(designHeight);
    // The net shift is kept for controls added later by placeBelowGrid. A label growth of 15 and a
    // shrink of 40 give -25, which is upwards.
    belowGridShift_ = std::max(extra, 0) - shrink;
    dialogmetrics::makeToolWindow(*this, dpi_, layout.width, layout.height,
                                  menuBar + std::max(extra, 0) - shrink);
    view_->setFocus(Qt::OtherFocusReason);
}

void GridDialog::placeBelowGrid(QWidget* w, const QRect& r)
{
    // Takes the design position in twips, and the shift then brings the control in line with those
    // the constructor has moved.
    dialogmetrics::place(w, dpi_, r.left(), r.top(), r.width(), r.height());
    w->move(w->x(), w->y() + belowGridShift_);
}

int GridDialog::fitGridToScreen(int height)
{
    // A dialog taller than the screen gives up rows of its grid, which then
    // scrolls; the controls below the grid move up by as much.
    const int room = dialogmetrics::roomOnScreen(parentWidget() ? *parentWidget() : *this);
    if (height <= room)
        return 0;
    // The view is not laid out yet: its parts are measured by what they are set to.
    const int row = std::max(view_->verticalHeader()->defaultSectionSize(), 1);
    const int chrome = 2 * view_->frameWidth() + view_->horizontalHeader()->minimumHeight();
    // Whole rows are kept, so slightly more than the excess may go. With a view of 400, a dialog
    // of 700, room for 600, chrome 24 and rows of 20, (400 - 100 - 24) / 20 is 13 rows, provided
    // MinimumRows is no larger. The target is then 284 and the shrink 116.
    const int rows = std::max((view_->height() - (height - room) - chrome) / row, MinimumRows);
    const int target = chrome + rows * row;
    const int shrink = view_->height() - target;
    // MinimumRows can ask for more than the present height; the grid is then left as it is, not
    // enlarged, and the dialog stays taller than the room.
    if (shrink <= 0)
        return 0;
    // Read before the resize, so that the controls below are found by the grid's old edge.
    const int gridBottom = view_->geometry().bottom();
    view_->resize(view_->width(), target);
    for (QWidget* w : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != view_ && w->y() > gridBottom)
            w->move(w->x(), w->y() - shrink);
    return shrink;
}

} // namespace kavrel
