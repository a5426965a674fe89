/*
 * Builds a centred toolbar from three action groups and keeps the last one current. The
 * constructor fills it in order: cloud commands, edit commands, then text actions, which are
 * placed again on each actions_changed signal. Right-clicks on the toolbar are forwarded to the
 * text actions object.
 */
#include "quobit/ui/app/single_document_toolbar.h"

#include "quobit/ui/cloud_documents/cloud_document_actions.h"
#include "quobit/ui/text_actions/text_actions_actions.h"
#include "quobit/ui/widgets/steady_toolbar_buttons.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolBar>
#include <QVBoxLayout>

namespace quobit::ui {

single_document_toolbar::single_document_toolbar(cloud_document_actions& cloud_actions,
                                                 const std::vector<QAction*>& edit_actions,
                                                 text_actions_actions& text_actions, QWidget* parent)
    : QWidget(parent), cloud_actions_(cloud_actions), text_actions_(text_actions), toolbar_(new QToolBar(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    row->addWidget(toolbar_);
    row->addStretch();
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setIconSize(QSize(24, 24));
    column->addLayout(row);

    for (QAction* action : cloud_actions_.get_actions())
        toolbar_->addAction(action);
    toolbar_->addSeparator();
    // Their enabled state changes with every edit; that must not lay the
    // window out again.
    steady_toolbar_buttons::add(*toolbar_, edit_actions);
    toolbar_->addSeparator();
    text_actions_.add_to_toolbar(toolbar_);
    // The signal covers later rebuilds only, so the first placement needs the direct call above.
    actions_changed_connection_ =
        text_actions_.actions_changed.connect([this] { text_actions_.add_to_toolbar(toolbar_); });

    toolbar_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(toolbar_, &QToolBar::customContextMenuRequested, this, [this](const QPoint& position) {
        // actionAt takes toolbar coordinates and gives null where no button lies, so the callee
        // can receive a null action; the menu itself needs a screen position.
        text_actions_.show_action_context_menu(toolbar_->actionAt(position), toolbar_->mapToGlobal(position));
    });

    auto* line = new QWidget;
    QPalette palette = line->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(ui_theme::instance().border_color()));
    line->setPalette(palette);
    // A plain child QWidget does not paint its Window brush without this, so the line would not
    // show.
    line->setAutoFillBackground(true);
    line->setFixedHeight(1);
    column->addWidget(line);
}

single_document_toolbar::~single_document_toolbar()
{
    // The slot uses toolbar_, a child that the QWidget base destructor deletes later, so it is cut
    // off first.
    actions_changed_connection_.disconnect();
}

} // namespace quobit::ui
