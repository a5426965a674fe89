#pragma once

#include "quobit/ui/desktop/desktop_ui_theme.h"

#include <QFont>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace support {

// The desktop theme with every message box, font dialog and file choice
// recorded instead of shown, and answered from a script on a later turn of
// the event loop (run `deliver_events` to deliver the answers). Windows, forms,
// list layouts and the style stay the desktop theme's.
//
//     auto& theme = recording_ui_theme::install();
//     theme.question_answers.push_back(QMessageBox::Save);
//     theme.open_file_answers.push_back("/tmp/icon.png");
//     ...                                  // code asks
//     support::deliver_events();
//     EXPECT_EQ(theme.boxes.size(), 1u);
//
// An unscripted question is answered by `choose_answer` when set, otherwise
// with QMessageBox::Cancel; an unscripted file choice by `choose_file` when
// set, otherwise as cancelled, and an unscripted font dialog by `choose_font`
// when set, otherwise as cancelled.
class recording_ui_theme : public quobit::ui::desktop::desktop_ui_theme {
public:
    enum class box_kind { error, information, error_with_callback, question };

    struct box {
        box_kind kind;
        QPointer<QWidget> parent;
        bool had_parent;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton default_button;
    };

    struct file_choice {
        bool save;
        QString caption;
        QString path;
        QString filter;
    };

    // Installs a new recording theme as the process-wide theme.
    static recording_ui_theme& install();

    std::vector<box> boxes;
    std::vector<file_choice> file_choices;
    std::vector<QFont> font_dialogs;

    std::deque<int> question_answers;
    std::deque<QString> open_file_answers;
    std::deque<QString> save_file_answers;
    // Empty entries cancel the dialog.
    std::deque<std::optional<QFont>> font_answers;

    // The answers once the scripts above are empty. A question's answer is
    // one of its buttons; an empty path or font cancels.
    std::function<int(const box&)> choose_answer;
    std::function<QString(const file_choice&)> choose_file;
    std::function<std::optional<QFont>(const QFont& initial)> choose_font;
    // How an answer reaches the code that asked, when set; otherwise it runs
    // on the next turn of the event loop. A test may hold it for a while, as
    // a user thinks over a question while the program goes on.
    std::function<void(std::function<void()> answer)> deliver;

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

private:
    void later(std::function<void()> answer);
    void record(box_kind kind, QWidget* parent, const QString& title, const QString& text,
                QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                QMessageBox::StandardButton default_button = QMessageBox::NoButton);
};

// Delivers posted events and zero-delay timers until none is left.
void deliver_events();

} // namespace support
