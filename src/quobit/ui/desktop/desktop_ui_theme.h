#pragma once

#include "quobit/ui/widgets/ui_theme.h"

namespace quobit::ui::desktop {

// The theme of the desktop program: Qt Widgets windows, non-blocking message
// boxes, font and file dialogs that delete themselves when they finish, and
// the desktop style over Fusion (main-window separators in the border colour).
// It sets no application style sheet.
class desktop_ui_theme : public ui_theme {
public:
    desktop_ui_theme();

    std::unique_ptr<dialog_impl> create_dialog(int style, dialog::buttons buttons, QWidget* parent,
                                               bool framed) override;
    void show_font_dialog(const QFont& initial, QWidget* parent,
                          std::function<void(const QFont&)> on_selected) override;
    void show_error(QWidget* parent, const QString& title, const QString& text) override;
    void show_information(QWidget* parent, const QString& title, const QString& text) override;
    void show_error_with_callback(QWidget* parent, const QString& title, const QString& text,
                                  std::function<void()> on_closed) override;
    void ask_question(QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
                      QMessageBox::StandardButton default_button, std::function<void(int)> on_answer) override;
    void choose_open_file(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                          file_chosen on_chosen) override;
    void choose_save_file(QWidget* parent, const QString& caption, const QString& proposed_path, const QString& filter,
                          file_chosen on_chosen) override;

    std::unique_ptr<form_widget_impl> create_form_widget_impl(QWidget* owner) override;
    std::unique_ptr<list_edit_layout_widget> create_list_edit_layout_widget(QWidget* editor) override;

    std::unique_ptr<QStyle> create_style() override;
};

} // namespace quobit::ui::desktop
