/*
 * Fills the popup's box with a single tool bar whose two actions are passed on as the widget's own
 * signals; the modification is only stored here, never called.
 */
#include "quobit/ui/editor/text_modification_widget.h"

#include "quobit/ui/widgets/image_icon.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolBar>

namespace quobit::ui {

text_modification_widget::text_modification_widget(QWidget* parent, quobit::text::text_modification* modification)
    : text_popup_widget(parent), modification_(modification), toolbar_(new QToolBar)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The tool bar was made without a parent; adding it to the box's layout makes the box its
    // parent, which then deletes it.
    layout->addWidget(toolbar_);
    QAction* accept = toolbar_->addAction(image_icon(QStringLiteral("check")), QFrame::tr("Accept"));
    QObject::connect(accept, &QAction::triggered, toolbar_, [this] { accept_requested(); });
    QAction* reject = toolbar_->addAction(image_icon(QStringLiteral("close")), QFrame::tr("Reject"));
    QObject::connect(reject, &QAction::triggered, toolbar_, [this] { reject_requested(); });
}

text_modification_widget::~text_modification_widget() = default;

} // namespace quobit::ui
