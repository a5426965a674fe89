/*
 * Builds a header from a toolbar above a line. The toolbar is filled in order with a narrow gap,
 * the title and a stretching spacer, so whatever add_action and add_tool_button append later lands
 * to the right of the spacer.
 */
#include "quobit/ui/widgets/panel_header_widget.h"

#include "quobit/ui/widgets/header_line.h"

#include <QLabel>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quobit::ui {

panel_header_widget::panel_header_widget(const QString& title, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    toolbar_ = new QToolBar;
    // The role only chooses the colour; auto-fill makes the widget paint it.
    toolbar_->setBackgroundRole(QPalette::AlternateBase);
    toolbar_->setAutoFillBackground(true);
    toolbar_->setFloatable(false);
    toolbar_->setMovable(false);
    toolbar_->setIconSize(QSize(24, 24));
    layout->addWidget(toolbar_);

    auto* leading = new QWidget;
    leading->setFixedWidth(style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, nullptr));
    toolbar_->addWidget(leading);
    title_label_ = new QLabel(title);
    toolbar_->addWidget(title_label_);
    auto* spacer = new QWidget;
    // Takes all the spare width, which pushes later buttons to the right edge.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);

    layout->addWidget(create_header_line());
}

void panel_header_widget::add_action(QAction* action)
{
    toolbar_->addAction(action);
}

QToolButton* panel_header_widget::add_tool_button()
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setIconSize(toolbar_->iconSize());
    // The toolbar takes ownership, so the caller gets a pointer it must not delete while the
    // toolbar holds it.
    toolbar_->addWidget(button);
    return button;
}

QString panel_header_widget::title() const
{
    return title_label_->text();
}

void panel_header_widget::set_title(const QString& title)
{
    title_label_->setText(title);
}

} // namespace quobit::ui
