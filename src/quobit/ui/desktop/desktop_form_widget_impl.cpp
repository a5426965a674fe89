#include "quobit/ui/desktop/desktop_form_widget_impl.h"

#include <QGroupBox>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace quobit::ui::desktop {

desktop_form_widget_impl::desktop_form_widget_impl(QWidget* owner) : main_layout_(new QVBoxLayout(owner))
{
    main_layout_->setContentsMargins(0, 0, 0, 0);
    main_layout_->setSpacing(0);
    current_layout_ = main_layout_;
}

void desktop_form_widget_impl::set_spacing(int value)
{
    spacing = value;
}

int desktop_form_widget_impl::section_spacing(int value)
{
    return 3 * value;
}

void desktop_form_widget_impl::begin_section(const QString& title)
{
    if (title.isEmpty())
        return;
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->setSpacing(0);
    main_layout_->addWidget(box);
    current_layout_ = layout;
}

void desktop_form_widget_impl::end_section()
{
    current_layout_ = main_layout_;
}

void desktop_form_widget_impl::add_row(const QString& label, QWidget* field, bool)
{
    current_layout_->addWidget(new QLabel(label));
    current_layout_->addWidget(field);
}

void desktop_form_widget_impl::add_widget(QWidget* widget)
{
    current_layout_->addWidget(widget);
}

void desktop_form_widget_impl::add_hint(QWidget* hint)
{
    current_layout_->addWidget(hint);
}

void desktop_form_widget_impl::add_spacing(int pixels)
{
    current_layout_->addSpacerItem(new QSpacerItem(0, pixels, QSizePolicy::Minimum, QSizePolicy::Fixed));
}

void desktop_form_widget_impl::add_stretch(int)
{
    current_layout_->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

} // namespace quobit::ui::desktop
