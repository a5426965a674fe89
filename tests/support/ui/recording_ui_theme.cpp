/*
 * Records each request for a dialog and answers it without showing anything. The answer is picked
 * while the request is being made, from the front of the script, else from the matching choose
 * function, else as a cancel; only its delivery waits, in later. Scripts must therefore be filled
 * before the code under test asks. Plain errors and information boxes are just recorded, as they
 * have no callback.
 */
#include "support/ui/recording_ui_theme.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

namespace support {

namespace {

// Takes the front entry off the script; nullopt means that the script is used up.
template <typename T>
std::optional<T> next(std::deque<T>& script)
{
    if (script.empty())
        return std::nullopt;
    T value = std::move(script.front());
    script.pop_front();
    return value;
}

} // namespace

// On a later turn, as a real dialog would answer.
void recording_ui_theme::later(std::function<void()> answer)
{
    // With deliver set, the test owns the answer and decides when it runs, which may be within
    // this very call.
    if (deliver)
        deliver(std::move(answer));
    else
        QTimer::singleShot(0, QCoreApplication::instance(), std::move(answer));
}

recording_ui_theme& recording_ui_theme::install()
{
    auto theme = std::make_unique<recording_ui_theme>();
    // Bound before the move below leaves the pointer null; the caller gets a reference, not
    // ownership.
    auto& result = *theme;
    quobit::ui::ui_theme::set_instance(std::move(theme));
    return result;
}

void recording_ui_theme::record(box_kind kind, QWidget* parent, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    // The QPointer turns null once the parent is destroyed, so the flag keeps whether there was
    // one at the time of asking.
    boxes.push_back({kind, parent, parent != nullptr, title, text, buttons, default_button});
}

void recording_ui_theme::show_font_dialog(const QFont& initial, QWidget*, std::function<void(const QFont&)> on_selected)
{
    font_dialogs.push_back(initial);
    // The outer optional tells whether the script had an entry, the inner whether that entry holds
    // a font. A scripted empty entry thus cancels at once and does not fall through to
    // choose_font.
    std::optional<std::optional<QFont>> scripted = next(font_answers);
    const std::optional<QFont> answer =
        scripted ? *scripted : (choose_font ? choose_font(initial) : std::optional<QFont>());
    // A cancelled font dialog never calls back, unlike a cancelled file choice, which reports an
    // empty path.
    later([answer, on_selected = std::move(on_selected)] {
        if (answer && on_selected)
            on_selected(*answer);
    });
}

void recording_ui_theme::show_error(QWidget* parent, const QString& title, const QString& text)
{
    record(box_kind::error, parent, title, text);
}

void recording_ui_theme::show_information(QWidget* parent, const QString& title, const QString& text)
{
    record(box_kind::information, parent, title, text);
}

void recording_ui_theme::show_error_with_callback(QWidget* parent, const QString& title, const QString& text,
                                                  std::function<void()> on_closed)
{
    record(box_kind::error_with_callback, parent, title, text);
    later([on_closed = std::move(on_closed)] {
        if (on_closed)
            on_closed();
    });
}

void recording_ui_theme::ask_question(QWidget* parent, const QString& title, const QString& text,
                                      QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button,
                                      std::function<void(int)> on_answer)
{
    record(box_kind::question, parent, title, text, buttons, default_button);
    const std::optional<int> scripted = next(question_answers);
    // choose_answer is shown the box just recorded, so record has to come first.
    const int answer = scripted ? *scripted : (choose_answer ? choose_answer(boxes.back()) : QMessageBox::Cancel);
    later([answer, on_answer = std::move(on_answer)] {
        if (on_answer)
            on_answer(answer);
    });
}

void recording_ui_theme::choose_open_file(QWidget*, const QString& caption, const QString& directory,
                                          const QString& filter, file_chosen on_chosen)
{
    file_choices.push_back({false, caption, directory, filter});
    const std::optional<QString> scripted = next(open_file_answers);
    const QString answer = scripted ? *scripted : (choose_file ? choose_file(file_choices.back()) : QString());
    later([answer, on_chosen = std::move(on_chosen)] {
        if (on_chosen)
            on_chosen(answer);
    });
}

void recording_ui_theme::choose_save_file(QWidget*, const QString& caption, const QString& proposed_path,
                                          const QString& filter, file_chosen on_chosen)
{
    // The recorded path is the proposed file here, but the starting directory in choose_open_file.
    file_choices.push_back({true, caption, proposed_path, filter});
    const std::optional<QString> scripted = next(save_file_answers);
    const QString answer = scripted ? *scripted : (choose_file ? choose_file(file_choices.back()) : QString());
    later([answer, on_chosen = std::move(on_chosen)] {
        if (on_chosen)
            on_chosen(answer);
    });
}

// Stops after ten rounds even if something is still queued, so a longer chain of timers may need
// another call.
void deliver_events()
{
    // Zero-delay timers and posted events may post more; a few rounds settle them.
    for (int round = 0; round < 10; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // Objects given to deleteLater are not freed by processEvents when no event loop is
        // running, so their events are sent explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace support
