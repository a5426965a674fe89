/*
 * Puts the document managers' questions, error reports and file choices on screen. Questions are
 * answered through a callback, which receives the pressed button as a bool or a close_action. File
 * contents pass through workers of `queue_`: a chosen file is read into a shared record, from
 * which the completion reports the error or hands over the bytes, while a save is wrapped in a
 * function that the caller may run when it sees fit. A read belongs to this object through
 * `pending_read_`; a write is tied to no object and so captures no `this`.
 */
#include "quobit/ui/open_documents/qt_document_manager_ui.h"

#include "quobit/documents/file_saver.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/ui/cloud_documents/new_document_dialog.h"
#include "quobit/ui/cloud_documents/rename_document_dialog.h"
#include "quobit/ui/widgets/ui_theme.h"
#include "utf/qt_conversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quobit::ui {

namespace {

// Translations are looked up under this fixed context, so changing the string loses them. An `n`
// of 0 or more picks the plural form and replaces "%n"; -1 leaves the text without a count.
QString tr_ui(const char* text, int n = -1)
{
    return QCoreApplication::translate("quobit::ui::qt_document_manager_ui", text, nullptr, n);
}

// The longest file name that common file systems take, in bytes of UTF-8.
constexpr std::size_t max_name_bytes = 255;

// The name with ".txt" added when it has no extension, cut before it where
// needed so that the whole name still fits a file system (never inside a
// character); the name is a plain file name, looked at through UTF-8 so no
// wide-string path is ever built.
QString with_default_extension(const std::wstring& name)
{
    const QString text = utf::to_qstring(name);
    std::string utf8 = text.toStdString();
    // The path only decides whether there is an extension: "notes.md" has one and is returned
    // unchanged, whatever its length, while ".profile" counts as a bare name and becomes
    // ".profile.txt".
    const std::filesystem::path path(std::u8string(utf8.begin(), utf8.end()));
    if (!path.extension().empty())
        return text;
    const std::string extension = ".txt";
    // 255 - 4 leaves 251 bytes for the name itself.
    const std::size_t room = max_name_bytes - extension.size();
    if (utf8.size() <= room)
        return text + QString::fromStdString(extension);
    // `end` is the first byte to be cut off, and it exists because the name is longer than `room`.
    // With 100 characters of three bytes each, byte 251 is the last of the character that starts
    // at 249, so the loop steps back to 249 and the result has 253 bytes.
    std::size_t end = room;
    // Back to the first byte of the character that would be split.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    utf8.resize(end);
    return QString::fromStdString(utf8 + extension);
}

// `format` is the untranslated text with one "%1" for the error; it is translated here, so callers
// pass the plain literal. A null `parent` gives a box without a parent window.
void show_error_box(QWidget* parent, const char* format, const std::wstring& error)
{
    ui_theme::instance().show_error(parent, tr_ui("Error"), tr_ui(format).arg(utf::to_qstring(error)));
}

// `save_button` is the button that stands for saving in the box at hand: Save, SaveAll or Retry.
// Whatever is neither that nor Discard becomes cancel, so an unexpected button neither saves nor
// discards.
close_action to_close_action(int button, QMessageBox::StandardButton save_button)
{
    if (button == save_button)
        return close_action::save;
    if (button == QMessageBox::Discard)
        return close_action::discard;
    return close_action::cancel;
}

} // namespace

// Neither is owned. The queue has to outlive this object and also a save choice still on screen,
// whose callback keeps the queue's address.
qt_document_manager_ui::qt_document_manager_ui(QWidget* parent, async::event_queue& queue)
    : parent_(parent), queue_(queue)
{}

void qt_document_manager_ui::show_create_document_error(const std::wstring& error)
{
    show_error_box(parent_, "Can't create document: %1", error);
}

void qt_document_manager_ui::show_open_document_error(const std::wstring& error)
{
    show_error_box(parent_, "Can't open document: %1", error);
}

void qt_document_manager_ui::show_load_document_error(const std::wstring& error)
{
    show_error_box(parent_, "Can't load document: %1", error);
}

void qt_document_manager_ui::show_save_document_error(const std::wstring& error)
{
    show_error_box(parent_, "Can't save document: %1", error);
}

void qt_document_manager_ui::show_remove_document_error(const std::wstring& error)
{
    show_error_box(parent_, "Can't remove document: %1", error);
}

// No is the default button, and only Yes answers true. The box does not block, so the lambda holds
// its own copy of `answer`, which the caller's reference may not outlast.
void qt_document_manager_ui::confirm_remove_document(const std::wstring& name, bool open_with_changes,
                                                     const std::function<void(bool)>& answer)
{
    const QString question = open_with_changes
        ? tr_ui(
            "Document %1 is open with unsaved changes. Are you sure you want to remove it? The changes will be lost.")
        : tr_ui("Are you sure you want to remove document %1?");
    ui_theme::instance().ask_question(parent_, tr_ui("Remove document"), question.arg(utf::to_qstring(name)),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::No, [answer](int button) {
                                          if (answer)
                                              answer(button == QMessageBox::Yes);
                                      });
}

void qt_document_manager_ui::confirm_close_document(const std::wstring& name,
                                                    const std::function<void(close_action)>& answer)
{
    ui_theme::instance().ask_question(
        parent_, tr_ui("Unsaved changes"), tr_ui("Do you want to save changes to \"%1\"?").arg(utf::to_qstring(name)),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save, [answer](int button) {
            if (answer)
                answer(to_close_action(button, QMessageBox::Save));
        });
}

void qt_document_manager_ui::confirm_close_written_over(const std::wstring& name,
                                                        const std::function<void(bool)>& answer)
{
    // One argument fills both places, since arg replaces every occurrence of the lowest-numbered
    // marker.
    const QString text = tr_ui("The file of \"%1\" has been written, and \"%1\" has changed since you were asked "
                               "about it. Close it and discard its changes?")
                             .arg(utf::to_qstring(name));
    ui_theme::instance().ask_question(parent_, tr_ui("Unsaved changes"), text,
                                      QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Cancel,
                                      [answer](int button) {
                                          if (answer)
                                              answer(button == QMessageBox::Discard);
                                      });
}

// The answer is true to keep the text of `opened` and close `open`, and false for the reverse.
// With "a.txt" as `opened` and "b.txt" as `open`, Yes closes "b.txt".
void qt_document_manager_ui::choose_text_to_keep(const std::wstring& opened, const std::wstring& open,
                                                 const std::function<void(bool)>& answer)
{
    // Both at once: a name holding "%2" must not take the other's place.
    const QString text = tr_ui("\"%1\" is the file that is open already as \"%2\", and it was changed while that "
                               "was looked up. Keep the text of \"%1\"? Yes closes \"%2\"; No closes \"%1\" and "
                               "discards its changes.")
                             .arg(utf::to_qstring(opened), utf::to_qstring(open));
    ui_theme::instance().ask_question(parent_, tr_ui("File open twice"), text, QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::Yes, [answer](int button) {
                                          if (answer)
                                              answer(button == QMessageBox::Yes);
                                      });
}

// `count` goes in as the plural number, not through arg: it fills "%n" and selects the wording for
// that number.
void qt_document_manager_ui::confirm_save_all_on_exit(int count, const std::function<void(close_action)>& answer)
{
    ui_theme::instance().ask_question(
        parent_, tr_ui("Unsaved changes"), tr_ui("%n document(s) have unsaved changes. Save all changes?", count),
        QMessageBox::SaveAll | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::SaveAll, [answer](int button) {
            if (answer)
                answer(to_close_action(button, QMessageBox::SaveAll));
        });
}

// Retry reaches the caller as close_action::save, so trying again looks the same to it as the
// first wish to save.
void qt_document_manager_ui::confirm_failed_save(const std::wstring& name, const std::wstring& error,
                                                 const std::function<void(close_action)>& answer)
{
    // Both at once: a name holding "%2" must not take the error's place.
    const QString text = tr_ui("Can't save \"%1\": %2").arg(utf::to_qstring(name), utf::to_qstring(error));
    ui_theme::instance().ask_question(parent_, tr_ui("Unsaved changes"), text,
                                      QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel,
                                      QMessageBox::Retry, [answer](int button) {
                                          if (answer)
                                              answer(to_close_action(button, QMessageBox::Retry));
                                      });
}

void qt_document_manager_ui::show_left_save_copies(const std::vector<save_copy_folder::left_copy>& copies)
{
    QStringList lines;
    for (const auto& copy : copies) {
        const QString kept = QDir::toNativeSeparators(utf::path_to_qstring(copy.copy));
        // An empty `file` means that the copy's origin is not known, so the line can name only the
        // copy.
        if (copy.file.empty())
            lines << tr_ui("A save was cut short. The text its file had before it is kept in %1.").arg(kept);
        else
            lines << tr_ui("A save of %1 was cut short. The text the file had before it is kept in %2.")
                         .arg(QDir::toNativeSeparators(utf::path_to_qstring(copy.file)), kept);
    }
    // The closing advice follows the number of copies, not of lines, and comes after the last of
    // them.
    lines << (copies.size() == 1 ? tr_ui("Remove the copy once you no longer need it.")
                                 : tr_ui("Remove the copies once you no longer need them."));
    ui_theme::instance().show_information(parent_, tr_ui("Interrupted save"), lines.join(QStringLiteral("\n\n")));
}

void qt_document_manager_ui::show_cloud_document_new_dialog(document_manager& manager)
{
    auto* dialog = new new_document_dialog(manager, parent_);
    // The dialog is still emitting its own signal when this runs, so it is deleted later rather
    // than on the spot. Nothing else here keeps the pointer.
    dialog->finished.connect([dialog](int) { dialog->delete_later(); });
    dialog->show();
}

void qt_document_manager_ui::show_cloud_document_rename_dialog(cloud_document_list& list,
                                                               const cloud_document_list_item* item)
{
    // Without an item there is nothing to rename, and no dialog appears.
    if (!item)
        return;
    auto* dialog = new rename_document_dialog(list, item, parent_);
    dialog->finished.connect([dialog](int) { dialog->delete_later(); });
    dialog->show();
}

void qt_document_manager_ui::open_document_file(
    const std::function<void(std::wstring, std::vector<std::byte>)>& callback)
{
    ui_theme::instance().choose_open_file(parent_, tr_ui("Open document"), QString(), QString(),
                                          [this, alive = token_.watch(), callback](const QString& path) {
                                              // A cancelled choice gives an empty path and ends
                                              // here without a call to `callback`. The token is
                                              // checked before `this` is used.
                                              if (!path.isEmpty() && alive.alive())
                                                  read_chosen_file(path, callback);
                                          });
}

void qt_document_manager_ui::read_chosen_file(const QString& path,
                                              const std::function<void(std::wstring, std::vector<std::byte>)>& callback)
{
    struct outcome {
        std::vector<std::byte> content;
        // UTF-8 until it reaches the UI thread.
        std::optional<std::string> error;
    };
    // Shared by the work, which fills it, and the completion, which reads it after the work has
    // ended; that order is why it needs no lock.
    auto read = std::make_shared<outcome>();
    // Opening a pipe waits until something writes to it, and a device may
    // never end: the read that File > Open uses refuses both unopened, and
    // runs on a worker, so that a share that stops answering holds up only
    // that worker.
    pending_read_ = queue_.post_background(
        [file = utf::to_path(path), read](const std::atomic<bool>& stop) {
            // The completion learns of a failure only through `error`. An exception that left the
            // work unrecorded would make the empty content look like a file read successfully.
            try {
                read->content = loadable_file_ai_text_document::read_file(file, stop);
            } catch (const std::exception& e) {
                // A file that can't be read, or no memory for a huge one.
                read->error = e.what();
            }
        },
        [this, parent = QPointer<QWidget>(parent_), path, read, callback] {
            // Let go of first: the callback may lead to another read, whose handle a later release
            // would detach instead.
            pending_read_.release();
            // Tests whether an error was set, not its text, so an exception with an empty message
            // still counts as a failure.
            if (read->error) {
                show_error_box(parent, "Can't open document: %1",
                               utf::to_wstring(QString::fromStdString(*read->error)));
                return;
            }
            // The callback gets the bare file name, "notes.txt" for "/home/notes.txt", and takes
            // over the bytes, which are moved out of the record.
            if (callback)
                callback(utf::to_wstring(QFileInfo(path).fileName()), std::move(read->content));
        });
}

void qt_document_manager_ui::save_document_file(const std::wstring& name, const std::vector<std::byte>& content,
                                                const chosen_file_writer& write_chosen)
{
    // A deep copy, because `content` is only a reference and the write happens after this method
    // has returned. The lambdas that capture `bytes` then share that one copy.
    QByteArray bytes(reinterpret_cast<const char*>(content.data()), static_cast<qsizetype>(content.size()));
    ui_theme::instance().choose_save_file(
        parent_, tr_ui("Save document"), with_default_extension(name), QString(),
        [parent = QPointer<QWidget>(parent_), queue = &queue_, bytes, write_chosen](const QString& path) {
            // Cancelling calls neither `write_chosen` nor the write.
            if (path.isEmpty())
                return;
            // Captures everything by value, so `write_chosen` may keep the function and run it
            // after this object is gone. `done` receives true when the file was written.
            const file_write write = [parent, queue, bytes, path](const std::function<void(bool)>& done) {
                // Saved as the editor saves a file, on a worker (a large
                // file, a slow disk or a file another program keeps locked
                // must not hold the window): in place where it would be (a
                // file with other names, a colleague's file in a shared
                // folder), keeping what the file has.
                auto error = std::make_shared<std::string>();
                // The handle returned is released at the end of the statement; left to go out of
                // scope, it would drop the write just queued.
                queue
                    ->post_background(
                        [bytes, file = utf::to_path(path), error](const std::atomic<bool>&) {
                            // save returns an empty text on success, and an exception is turned
                            // into the same kind of text, so the completion has one thing to
                            // check.
                            try {
                                file_saver saver;
                                *error = saver.save(
                                    file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
                            } catch (const std::exception& e) {
                                *error = e.what();
                            }
                        },
                        [parent, error, done] {
                            // The error box is asked for before `done` is told. If the window has
                            // gone meanwhile, `parent` is null and the box has no parent.
                            if (!error->empty())
                                show_error_box(parent, "Can't save document: %1",
                                               utf::to_wstring(QString::fromStdString(*error)));
                            if (done)
                                done(error->empty());
                        })
                    .release();
            };
            // With `write_chosen`, the caller learns the target first and decides when to write;
            // without it, the write is queued at once and nobody is told the result.
            if (write_chosen)
                write_chosen(utf::to_path(path), write);
            else
                write({});
        });
}

void qt_document_manager_ui::select_save_path(const std::wstring& name,
                                              const std::function<void(const std::filesystem::path&)>& callback)
{
    ui_theme::instance().choose_save_file(
        parent_, tr_ui("Save file as"), with_default_extension(name), QString(), [callback](const QString& path) {
            // Unlike the save above, a cancelled choice is reported too, as an empty path, so the
            // caller can finish what it was waiting with.
            if (callback)
                callback(path.isEmpty() ? std::filesystem::path() : utf::to_path(path));
        });
}

} // namespace quobit::ui
