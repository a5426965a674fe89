/*
 * Builds a form by passing items to the theme's implementation and deciding the space between
 * them. Two flags carry the state from one call to the next: whether space is due before the next
 * item, and whether it is the section spacing. Items must therefore be added in their order from
 * top to bottom.
 */
#include "quobit/ui/widgets/form_widget.h"

#include "quobit/ui/widgets/form_widget_impl.h"
#include "quobit/ui/widgets/ui_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

namespace quobit::ui {

form_widget::form_widget(QWidget* parent, bool row_option, int spacing)
    : QWidget(parent), row_option_(row_option), impl_(ui_theme::instance().create_form_widget_impl(this))
{
    if (spacing < 0)
        spacing = QApplication::style()->pixelMetric(QStyle::PM_LayoutVerticalSpacing, nullptr, nullptr);
    impl_->set_spacing(spacing);
}

form_widget::~form_widget() = default;

void form_widget::space_before_item()
{
    // Space is added before an item and not after it, so the form ends without a trailing gap.
    // With a row spacing of 6, three rows get 0, 6 and 6 pixels above them.
    if (spacing_pending_) {
        int spacing = impl_->spacing;
        if (section_spacing_pending_)
            spacing = impl_->section_spacing(spacing);
        impl_->add_spacing(spacing);
    }
    spacing_pending_ = true;
    section_spacing_pending_ = false;
}

void form_widget::add_title(const QString& title, QLabel* subtitle)
{
    space_before_item();
    auto* label = new QLabel(title, this);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignHCenter);
    label->setFont(ui_theme::instance().title_font());
    impl_->add_widget(label);
    if (!subtitle)
        return;
    // Goes straight to the implementation, since the title and its subtitle count as one item.
    impl_->add_spacing(5);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setFont(ui_theme::instance().small_font());
    impl_->add_widget(subtitle);
}

void form_widget::add_row(const QString& label, QWidget* field, QWidget* hint, bool flag)
{
    space_before_item();
    // Either the form's option or the row's own flag is enough to turn the flag on.
    impl_->add_row(label, field, flag || row_option_);
    if (!hint)
        return;
    hint->setFont(ui_theme::instance().small_font());
    impl_->add_hint(hint);
}

void form_widget::add_widget(QWidget* widget)
{
    space_before_item();
    impl_->add_widget(widget);
}

void form_widget::add_centered_widget(QWidget* widget)
{
    // Equal stretches on both sides keep the widget in the middle; the container counts as a
    // single item.
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    layout->addWidget(widget);
    layout->addStretch(1);
    space_before_item();
    impl_->add_widget(container);
}

void form_widget::add_spacing(int pixels)
{
    impl_->add_spacing(pixels);
    // The explicit space stands in for the automatic one, also before a section.
    spacing_pending_ = false;
}

void form_widget::add_stretch(int stretch)
{
    impl_->add_stretch(stretch);
}

void form_widget::begin_section(const QString& title)
{
    section_spacing_pending_ = true;
    // A section that opens the form gets no space above it. One that directly follows another gets
    // the section spacing once, because end_section() only marks it as due.
    if (spacing_pending_)
        impl_->add_spacing(impl_->section_spacing(impl_->spacing));
    spacing_pending_ = true;
    section_spacing_pending_ = false;
    impl_->begin_section(title);
    // The first item inside the section starts without space above it.
    spacing_pending_ = false;
}

void form_widget::end_section()
{
    impl_->end_section();
    spacing_pending_ = true;
    section_spacing_pending_ = true;
}

} // namespace quobit::ui
