/*
 * Fills the popup with a single toolbar, a label and a Cancel entry, and turns the entry's trigger
 * into `cancel_requested`; the action is only stored.
 */
#include "quobit/ui/editor/text_action_widget.h"

#include "quobit/ui/widgets/image_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>

namespace quobit::ui {

text_action_widget::text_action_widget(QWidget* parent, quobit::text::text_action* action)
    : text_popup_widget(parent), action_(action), toolbar_(new QToolBar)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The toolbar was created without a parent: adding it here makes this widget its owner.
    layout->addWidget(toolbar_);
    toolbar_->addWidget(new QLabel(QFrame::tr("Processing text...")));
    QAction* cancel = toolbar_->addAction(image_icon(QStringLiteral("close")), QFrame::tr("Cancel"));
    // With the toolbar as context, the connection ends when the toolbar is destroyed.
    QObject::connect(cancel, &QAction::triggered, toolbar_, [this] { cancel_requested(); });
}

text_action_widget::~text_action_widget() = default;

} // namespace quobit::ui
