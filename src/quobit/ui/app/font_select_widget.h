#pragma once

#include <boost/signals2/signal.hpp>

#include <QFont>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace quobit::ui {

// The chooser of the editor font: a read-only line that names the font in the
// font itself, "Select..." (the theme's font dialog) and "Reset" (back to the
// default font, enabled only while another font is shown).
class font_select_widget : public QWidget {
    Q_OBJECT
public:
    font_select_widget(const QFont& font, const QFont& default_font, QWidget* parent);
    ~font_select_widget() override;

    // The user picked a font or pressed "Reset"; read it with `font()`.
    boost::signals2::signal<void()> font_changed;

    QFont font() const { return font_; }
    // Shows `font`; emits nothing.
    void set_font(const QFont& font);

private:
    void select();

    QLineEdit* font_edit_;
    QPushButton* reset_button_;
    QFont font_;
    QFont default_font_;
};

} // namespace quobit::ui
