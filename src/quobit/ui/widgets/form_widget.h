#pragma once

#include <QWidget>

#include <memory>

class QLabel;

namespace quobit::ui {

class form_widget_impl;

// A label-and-field form built top to bottom. The form keeps the vertical
// rhythm itself: the first item has no space above it, every later item the
// row spacing (the style's vertical layout spacing unless given), and a section
// is set off by the implementation's section spacing before and after it. An
// explicit `add_spacing` replaces the automatic spacing before the next item.
// The theme's implementation places the items.
class form_widget : public QWidget {
    Q_OBJECT
public:
    // `spacing` below 0: the style's vertical layout spacing.
    form_widget(QWidget* parent, bool row_option, int spacing = -1);
    ~form_widget() override;

    // A centred title in the theme's title font; the optional subtitle, made by
    // the caller, follows 5 px below in the small font.
    void add_title(const QString& title, QLabel* subtitle = nullptr);
    // The label above its field; the optional hint, in the small font, directly
    // under the field.
    void add_row(const QString& label, QWidget* field, QWidget* hint = nullptr, bool flag = false);
    void add_widget(QWidget* widget);
    void add_centered_widget(QWidget* widget);
    void add_spacing(int pixels);
    void add_stretch(int stretch);
    // A group of items; a non-empty title puts them in a titled box. Sections
    // do not nest.
    void begin_section(const QString& title);
    void end_section();

private:
    // Adds the spacing due before an item and marks spacing due after it.
    void space_before_item();

    bool spacing_pending_ = false;
    bool section_spacing_pending_ = false;
    bool row_option_;
    std::unique_ptr<form_widget_impl> impl_;
};

} // namespace quobit::ui
