#pragma once

#include "quobit/ui/widgets/form_widget_impl.h"

class QVBoxLayout;

namespace quobit::ui::desktop {

// One column of vertical box layouts without spacing of their own; a titled
// section is a group box in the main column. The layouts and widgets belong to
// the owner widget.
class desktop_form_widget_impl : public form_widget_impl {
public:
    explicit desktop_form_widget_impl(QWidget* owner);

    void set_spacing(int spacing) override;
    int section_spacing(int spacing) override;
    void begin_section(const QString& title) override;
    void end_section() override;
    void add_row(const QString& label, QWidget* field, bool flag) override;
    void add_widget(QWidget* widget) override;
    void add_hint(QWidget* hint) override;
    void add_spacing(int pixels) override;
    void add_stretch(int stretch) override;

private:
    QVBoxLayout* main_layout_;
    QVBoxLayout* current_layout_;
};

} // namespace quobit::ui::desktop
