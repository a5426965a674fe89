#include "quobit/ui/loadable_document_widget_placeholder.h"

#include "quobit/ui/circular_spinner_widget.h"
#include "quobit/ui/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quobit::ui {

loadable_document_widget_placeholder::loadable_document_widget_placeholder(const std::wstring& name, QWidget* parent)
    : QWidget(parent)
{
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setRowStretch(0, 1);
    grid->setRowStretch(2, 2);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    grid->addLayout(column, 1, 1);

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
