#pragma once

class QString;
class QWidget;

namespace quobit::ui {

// How a form lays out its items; made by the theme. The form decides where
// spacing goes and how large it is and asks for it explicitly with
// `add_spacing`; the implementation adds no space of its own between items.
class form_widget_impl {
public:
    virtual ~form_widget_impl() = default;

    virtual void set_spacing(int spacing) = 0;
    // The spacing before and after a section, given the row spacing.
    virtual int section_spacing(int spacing) = 0;
    virtual void begin_section(const QString& title) = 0;
    virtual void end_section() = 0;
    virtual void add_row(const QString& label, QWidget* field, bool flag) = 0;
    virtual void add_widget(QWidget* widget) = 0;
    virtual void add_hint(QWidget* hint) = 0;
    virtual void add_spacing(int pixels) = 0;
    virtual void add_stretch(int stretch) = 0;

    // The row spacing in pixels, as `set_spacing` stored it.
    int spacing = 0;
};

} // namespace quobit::ui
