#include "quobit/ui/loadable_document_widget_placeholder.h"

#include "quobit/ui/centered_column.h"
#include "quobit/ui/circular_spinner_widget.h"
#include "quobit/ui/elided_label.h"
#include "quobit/ui/shortened_text.h"
#include "quobit/ui/ui_theme.h"

#include <QVBoxLayout>

namespace quobit::ui {

loadable_document_widget_placeholder::loadable_document_widget_placeholder(const std::wstring& name, QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* column = add_centered_column(this);

    auto* spinner = new circular_spinner_widget;
    spinner->setMinimumSize(64, 64);
    spinner->set_line_width(10);
    column->addWidget(spinner);
    column->addSpacing(30);
    // A long name is elided in the middle to the page's width, keeping the
    // start and the end of it in sight; the tool tip holds the name.
    const QString shown_name = shortened_name(name);
    auto* label =
        new elided_label(QWidget::tr("Loading document "), shown_name, QStringLiteral("..."), Qt::ElideMiddle);
    label->setToolTip(shown_name);
    label->setFont(ui_theme::instance().heading_font());
    column->addWidget(label);
}

loadable_document_widget_placeholder::~loadable_document_widget_placeholder() = default;

} // namespace quobit::ui
