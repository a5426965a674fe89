/*
 * Replaces the title bar of a QDockWidget with a header made of a compact toolbar above a line.
 * The constructor builds both the header and an empty substitute, and set_title_bar_visible()
 * swaps them. The header's buttons wait for the first show event.
 */
#include "quobit/ui/widgets/dock_widget.h"

#include "quobit/ui/widgets/compact_toolbar.h"
#include "quobit/ui/widgets/header_line.h"
#include "quobit/ui/widgets/image_icon.h"

#include <QAction>
#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace quobit::ui {

dock_widget::dock_widget(const QString& title, QWidget* parent) : QDockWidget(title, parent)
{
    title_toolbar_ = make_compact_toolbar(this);

    auto* leading = new QWidget;
    leading->setFixedWidth(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, nullptr));
    title_toolbar_->addWidget(leading);
    title_label_ = new QLabel(title);
    title_toolbar_->addWidget(title_label_);
    // Takes up the free width, which pushes the actions added later to the right edge.
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    title_toolbar_->addWidget(spacer);

    title_bar_ = new QWidget(this);
    auto* layout = new QVBoxLayout(title_bar_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title_toolbar_);
    layout->addWidget(create_header_line());

    // With no title bar widget set, QDockWidget would draw its native one, so hiding the header
    // needs this empty widget in its place.
    empty_title_bar_ = new QWidget(this);
    empty_title_bar_->setMaximumHeight(0);
    empty_title_bar_->hide();

    setTitleBarWidget(title_bar_);
}

dock_widget::~dock_widget() = default;

QString dock_widget::title() const
{
    return title_label_->text();
}

void dock_widget::set_title(const QString& title)
{
    // The label is a separate copy of the window title, and title() reads the label, so both are
    // set together.
    title_label_->setText(title);
    setWindowTitle(title);
}

void dock_widget::set_title_bar_visible(bool visible)
{
    if (visible == title_bar_visible_)
        return;
    title_bar_visible_ = visible;
    QWidget* shown = visible ? title_bar_ : empty_title_bar_;
    QWidget* hidden = visible ? empty_title_bar_ : title_bar_;
    // QDockWidget keeps the widget it replaces; hide that one ourselves.
    setTitleBarWidget(shown);
    hidden->hide();
    shown->show();
}

void dock_widget::add_title_bar_actions(QToolBar*) {}

void dock_widget::showEvent(QShowEvent* event)
{
    // A dock gets a show event each time it reappears; the flag keeps the actions from being added
    // twice. Doing this in the constructor would not reach a subclass's add_title_bar_actions().
    if (!actions_added_) {
        actions_added_ = true;
        add_title_bar_actions(title_toolbar_);
        QAction* close_action = title_toolbar_->addAction(image_icon("close"), tr("Close"));
        connect(close_action, &QAction::triggered, this, [this] { close(); });
    }
    QDockWidget::showEvent(event);
}

} // namespace quobit::ui
