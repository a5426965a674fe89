#include "quobit/ui/loadable_document_widget_placeholder.h"

#include "quobit/ui/centered_column.h"
#include "quobit/ui/circular_spinner_widget.h"
#include "quobit/ui/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QLabel>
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
    auto* label = new QLabel(QWidget::tr("Loading document ") + utf::to_qstring(name) + QStringLiteral("..."));
    label->setFont(ui_theme::instance().heading_font());
    column->addWidget(label);
}

loadable_document_widget_placeholder::~loadable_document_widget_placeholder() = default;

} // namespace quobit::ui
