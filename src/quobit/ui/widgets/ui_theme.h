#pragma once

#include "quobit/ui/widgets/dialog.h"

#include <QColor>
#include <QFont>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QLayout;
class QStyle;
class QWidget;

namespace quobit::ui {

class dialog_impl;
class form_widget_impl;
class list_edit_layout_widget;

// The one place where the widget layer asks how things look and which toolkit
// classes stand behind its abstract pieces: the windows behind dialogs, the
// layouts behind forms and list editors, message boxes, the font dialog, the
// file choices, the shared fonts and colours, and the application style.
// Nothing in the UI builds a message box, font dialog, file dialog or dialog
// window of its own; tests install a theme that records and answers them.
//
// One theme is installed for the whole process, before the first widget is
// built; it lives until static destruction. None of the box, dialog or file
// operations blocks: each returns once its window is shown and answers later,
// on the UI thread, through its callback.
class ui_theme {
public:
    using file_chosen = std::function<void(const QString& path)>;

    virtual ~ui_theme();

    // The installed theme; one must have been installed.
    static ui_theme& instance();
    // Installs `theme`; the theme installed before is destroyed at once.
    static void set_instance(std::unique_ptr<ui_theme> theme);

    virtual int platform_hint() const;

    // A hidden window for a dialog; `style` is 0 for every dialog of the program.
    virtual std::unique_ptr<dialog_impl> create_dialog(int style, dialog::buttons buttons, QWidget* parent,
                                                       bool framed) = 0;
    // A modal font dialog; `on_selected` runs only when the user picks a font.
    virtual void show_font_dialog(const QFont& initial, QWidget* parent,
                                  std::function<void(const QFont&)> on_selected) = 0;
    virtual void show_error(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void show_error_with_callback(QWidget* parent, const QString& title, const QString& text,
                                          std::function<void()> on_closed) = 0;
    // `on_answer` (may be empty) gets the QMessageBox::StandardButton that
    // closed the box.
    virtual void ask_question(QWidget* parent, const QString& title, const QString& text,
                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                              std::function<void(int)> on_answer) = 0;
    // Lets the user choose an existing file; `on_chosen` runs once with the path,
    // or with an empty text when the user cancels.
    virtual void choose_open_file(QWidget* parent, const QString& caption, const QString& directory,
                                  const QString& filter, file_chosen on_chosen) = 0;
    // Lets the user choose where to save, starting from `proposed_path`;
    // `on_chosen` runs once with the path, or with an empty text on cancel.
    virtual void choose_save_file(QWidget* parent, const QString& caption, const QString& proposed_path,
                                  const QString& filter, file_chosen on_chosen) = 0;

    virtual QFont heading_font() const;
    virtual QFont title_font() const;
    virtual QFont large_font() const;
    virtual QFont small_font() const;
    virtual QFont smaller_font() const;

    virtual QColor light_background_color() const;
    virtual QColor border_color() const;
    virtual QColor dark_gray_color() const;
    virtual QColor light_gray_color() const;

    virtual void setup_page_layout(QLayout* layout);

    virtual std::unique_ptr<form_widget_impl> create_form_widget_impl(QWidget* owner) = 0;
    virtual std::unique_ptr<list_edit_layout_widget> create_list_edit_layout_widget(QWidget* editor) = 0;

    // The application style, or null to keep the platform's.
    virtual std::unique_ptr<QStyle> create_style();
    virtual void apply_style_sheet(QApplication& application);
};

} // namespace quobit::ui
