/*
 * Drives the document dialogs through the calls the manager makes and checks both what the user is
 * shown and what the caller is told. In nearly all tests a recording theme stands in for real
 * dialogs: a test queues answers, calls `ui`, lets events be delivered and reads the boxes and
 * file choices the theme noted. Files are read and written on workers, so tests that touch them
 * wait for a result instead. One test installs the desktop theme to look at the live save dialog.
 */
#include "quobit/ui/open_documents/qt_document_manager_ui.h"

#include "quobit/session/download_file_name.h"
#include "quobit/session/loadable_file_ai_text_document.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"
#include "quobit/ui/platform/qt_event_queue_impl.h"
#include "quobit/ui/widgets/ui_theme.h"

#include "support/gate.h"
#include "support/named_pipe.h"
#include "support/repeated_text.h"
#include "support/ui/recording_ui_theme.h"
#include "support/wait_for_background_work.h"
#include "support/wait_until.h"
#include "utf/qt_conversion.h"
#include "utf/utf8.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

using quobit::close_action;
using support::recording_ui_theme;

// True only when the file opened and took every byte; a failed write returns -1, which matches no
// size. An existing file is emptied first.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Each test starts with a newly installed recording theme, so answers and boxes of one test don't
// reach the next. `theme` only points at it and does not own it.
class qt_document_manager_ui_test : public ::testing::Test {
protected:
    void SetUp() override { theme = &recording_ui_theme::install(); }

    // Needs at least one box to have been shown. An ASSERT can't be used in a function that
    // returns a value, so a surplus box is reported and the latest one returned. The reference is
    // good until `boxes` changes.
    const recording_ui_theme::box& only_box()
    {
        EXPECT_EQ(theme->boxes.size(), 1u);
        return theme->boxes.back();
    }

    // Offers `content` for download as `name`, writes it where the theme
    // answers, as the manager lets a download be written, and waits for the
    // write (on a worker) to end: whether the file holds the content; none
    // when no file was chosen.
    std::optional<bool> download(const std::wstring& name, const std::vector<std::byte>& content)
    {
        // Shared with the callback of the write, which may still run after this function has given
        // up waiting. It stays empty until the write reports, so "not chosen" and "failed" remain
        // different answers.
        auto written = std::make_shared<std::optional<bool>>();
        bool chosen = false;
        ui.save_document_file(
            name, content,
            [&chosen, written](const std::filesystem::path&, const quobit::document_manager_ui::file_write& write) {
                // Lets the write start at once, from inside the callback.
                chosen = true;
                write([written](bool ok) { *written = ok; });
            });
        // Delivering events is enough for the choice itself; only a write that was started has to
        // be waited for.
        support::deliver_events();
        if (chosen) {
            EXPECT_TRUE(support::wait_until([&] { return written->has_value(); }));
        }
        return *written;
    }

    recording_ui_theme* theme = nullptr;
    // Reads and writes chosen files on workers, as the program does.
    quobit::async::event_queue queue{std::make_unique<quobit::ui::qt_event_queue_impl>()};
    // Built after `queue` and destroyed before it, as it is given the queue. It has no parent
    // window, so its boxes have none either.
    quobit::ui::qt_document_manager_ui ui{nullptr, queue};
};

// A chosen file as the upload hands it on.
struct chosen_file {
    std::wstring name;
    std::vector<std::byte> content;
};

std::vector<std::byte> bytes_of(std::string_view text)
{
    // std::byte takes no char without a cast, so the text is converted one character at a time.
    std::vector<std::byte> out;
    for (const char c : text)
        out.push_back(static_cast<std::byte>(c));
    return out;
}

// Stands for a file that is slow to read: the read of the file named
// `held_name` waits at the gate, on whichever thread reads it.
class held_read {
public:
    explicit held_read(QString held_name) : held_name_(std::move(held_name))
    {
        // The hook holds its own shares of the gate and the flag and nothing of this object, so a
        // read still under way on a worker can go on using them after the object is gone.
        quobit::loadable_file_ai_text_document::set_before_read_for_testing(
            [gate = gate_, name = held_name_, ui_thread = QThread::currentThread(),
             on_ui_thread = on_ui_thread_](const std::filesystem::path& path) {
                // Only the file name is compared, not the folder. Files with other names are read
                // without a wait.
                if (utf::path_to_qstring(path.filename()) != name)
                    return;
                // Held on the UI thread, the test could never open the gate.
                if (QThread::currentThread() == ui_thread)
                    *on_ui_thread = true;
                else
                    gate->wait();
            });
    }
    ~held_read()
    {
        // The hook goes first, so no later read is held, then the gate opens for one that waits
        // already. A test that stops early at a failed assertion thus leaves no worker blocked.
        quobit::loadable_file_ai_text_document::set_before_read_for_testing({});
        gate_->open();
    }

    support::gate& gate() { return *gate_; }
    bool read_on_ui_thread() const { return *on_ui_thread_; }

private:
    QString held_name_;
    // Made before the constructor's body runs, which copies both pointers into the hook.
    std::shared_ptr<support::gate> gate_ = std::make_shared<support::gate>();
    std::shared_ptr<std::atomic<bool>> on_ui_thread_ = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(qt_document_manager_ui_test, error_rows_show_their_prefix_and_the_message_unchanged)
{
    using show = void (quobit::ui::qt_document_manager_ui::*)(const std::wstring&);
    struct row {
        show operation;
        QString text;
    };
    // The message holds a placeholder and a bare percent sign, so it would come out changed if it
    // were ever used as a format pattern itself.
    const row rows[] = {
        {&quobit::ui::qt_document_manager_ui::show_create_document_error, "Can't create document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_open_document_error, "Can't open document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_load_document_error, "Can't load document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_save_document_error, "Can't save document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_remove_document_error, "Can't remove document: %1 100%"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        // Empties the record so that `only_box` counts the box of this row alone.
        theme->boxes.clear();
        (ui.*r.operation)(L"%1 100%");
        // No events are delivered first: an error box is recorded by the time the call returns.
        const auto& box = only_box();
        EXPECT_EQ(box.kind, recording_ui_theme::box_kind::error);
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.text, r.text);
        EXPECT_FALSE(box.had_parent);
    }
}

TEST_F(qt_document_manager_ui_test, remove_question_is_true_only_for_yes_and_tells_of_unsaved_changes)
{
    // Two states by five answers make ten cases. Escape and NoButton are not among the buttons
    // offered; they stand for a box that was closed without a choice.
    for (const bool open_with_changes : {false, true}) {
        for (int button : {int(QMessageBox::Yes), int(QMessageBox::No), int(QMessageBox::Cancel),
                           int(QMessageBox::Escape), int(QMessageBox::NoButton)}) {
            SCOPED_TRACE(std::to_string(button) + (open_with_changes ? ", open with changes" : ""));
            theme->boxes.clear();
            theme->question_answers.push_back(button);
            std::vector<bool> answers;
            ui.confirm_remove_document(L"Plans", open_with_changes, [&](bool yes) { answers.push_back(yes); });
            support::deliver_events();
            // Comparing the whole vector also checks that the callback ran exactly once: {true}
            // for Yes, {false} for each other answer.
            EXPECT_EQ(answers, std::vector<bool>{button == QMessageBox::Yes});
            const auto& box = only_box();
            EXPECT_EQ(box.kind, recording_ui_theme::box_kind::question);
            EXPECT_EQ(box.title, "Remove document");
            EXPECT_EQ(box.text,
                      open_with_changes ? "Document Plans is open with unsaved changes. Are you sure you want to "
                                          "remove it? The changes will be lost."
                                        : "Are you sure you want to remove document Plans?");
            EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
            // The Enter key alone must not remove a document.
            EXPECT_EQ(box.default_button, QMessageBox::No);
        }
    }
}

TEST_F(qt_document_manager_ui_test, save_questions_map_every_other_answer_to_cancel)
{
    struct question {
        // One type for all the calls, so that questions with different arguments fit one table.
        std::function<void(std::function<void(close_action)>)> ask;
        QString text;
        QMessageBox::StandardButton save;
    };
    // The name and the error of the last row hold placeholders. With a pattern such as "%1: %2"
    // filled one value after the other, the "%2" in the name would be replaced by the error.
    const question questions[] = {
        {[this](auto answer) { ui.confirm_close_document(L"notes", answer); },
         "Do you want to save changes to \"notes\"?", QMessageBox::Save},
        {[this](auto answer) { ui.confirm_save_all_on_exit(1, answer); },
         "1 document(s) have unsaved changes. Save all changes?", QMessageBox::SaveAll},
        {[this](auto answer) { ui.confirm_save_all_on_exit(3, answer); },
         "3 document(s) have unsaved changes. Save all changes?", QMessageBox::SaveAll},
        // Retry saves again; the name and the error are shown as they are.
        {[this](auto answer) { ui.confirm_failed_save(L"Notes %2", L"Document not found %1", answer); },
         "Can't save \"Notes %2\": Document not found %1", QMessageBox::Retry},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.text.toStdString());
        struct answer_row {
            int button;
            close_action expected;
        };
        // Six answers for each question. In the last, a question that offers Save is given
        // SaveAll, and those that offer SaveAll or Retry are given Save; neither may count as
        // consent to save.
        for (const auto& a :
             {answer_row{q.save, close_action::save}, answer_row{QMessageBox::Discard, close_action::discard},
              answer_row{QMessageBox::Cancel, close_action::cancel},
              answer_row{QMessageBox::Escape, close_action::cancel},
              answer_row{QMessageBox::NoButton, close_action::cancel},
              // The other question's save button is no save here.
              answer_row{q.save == QMessageBox::Save ? QMessageBox::SaveAll : QMessageBox::Save,
                         close_action::cancel}}) {
            SCOPED_TRACE(a.button);
            theme->boxes.clear();
            theme->question_answers.push_back(a.button);
            std::vector<close_action> answers;
            q.ask([&](close_action answer) { answers.push_back(answer); });
            support::deliver_events();
            // One answer for each question, neither lost nor repeated.
            EXPECT_EQ(answers, std::vector<close_action>{a.expected});
            const auto& box = only_box();
            EXPECT_EQ(box.title, "Unsaved changes");
            EXPECT_EQ(box.text, q.text);
            EXPECT_EQ(box.buttons, q.save | QMessageBox::Discard | QMessageBox::Cancel);
            // Here the default is the button that saves, so Enter keeps the changes.
            EXPECT_EQ(box.default_button, q.save);
        }
    }
}

// The questions about a tab on a file that was written or opened again: only
// their own yes closes a text; Escape, or no answer, keeps every tab. Names
// are shown as they are.
TEST_F(qt_document_manager_ui_test, one_file_questions_close_a_text_only_on_their_own_yes)
{
    // The buttons are part of the row because the two questions agree by different ones: Discard
    // in the first, Yes in the second.
    struct question {
        std::function<void(std::function<void(bool)>)> ask;
        QString title;
        QString text;
        QMessageBox::StandardButton yes;
        QMessageBox::StandardButton no;
        QMessageBox::StandardButton default_button;
    };
    // The defaults differ too. Enter on the first question leaves the changed text open, while on
    // the second it keeps the text that was changed. Each name is used more than once in its
    // question and holds a placeholder, which must survive at each place.
    const question questions[] = {
        {[this](auto answer) { ui.confirm_close_written_over(L"notes %1", answer); }, "Unsaved changes",
         "The file of \"notes %1\" has been written, and \"notes %1\" has changed since you were asked about it. "
         "Close it and discard its changes?",
         QMessageBox::Discard, QMessageBox::Cancel, QMessageBox::Cancel},
        {[this](auto answer) { ui.choose_text_to_keep(L"second %2.txt", L"notes.txt", answer); }, "File open twice",
         "\"second %2.txt\" is the file that is open already as \"notes.txt\", and it was changed while that was "
         "looked up. Keep the text of \"second %2.txt\"? Yes closes \"notes.txt\"; No closes \"second %2.txt\" and "
         "discards its changes.",
         QMessageBox::Yes, QMessageBox::No, QMessageBox::Yes},
    };
    for (const auto& q : questions) {
        SCOPED_TRACE(q.title.toStdString());
        for (const int button : {int(q.yes), int(q.no), int(QMessageBox::Escape), int(QMessageBox::NoButton)}) {
            SCOPED_TRACE(button);
            theme->boxes.clear();
            theme->question_answers.push_back(button);
            std::vector<bool> answers;
            q.ask([&](bool yes) { answers.push_back(yes); });
            support::deliver_events();
            // True for the button of this question that agrees, false for all else, and told once.
            EXPECT_EQ(answers, std::vector<bool>{button == q.yes});
            const auto& box = only_box();
            EXPECT_EQ(box.title, q.title);
            EXPECT_EQ(box.text, q.text);
            EXPECT_EQ(box.buttons, q.yes | q.no);
            EXPECT_EQ(box.default_button, q.default_button);
        }
    }
}

TEST_F(qt_document_manager_ui_test, save_as_proposes_txt_only_without_an_extension)
{
    struct row {
        std::wstring name;
        QString proposed;
    };
    // An extension the name has already is kept, whatever it is; only a name without one gets
    // ".txt". The rows with an umlaut check the same two rules beyond ASCII.
    const row rows[] = {{L"notes", "notes.txt"},
                        {L"notes.md", "notes.md"},
                        {L"\u00dcber", "\u00dcber.txt"},
                        {L"\u00fcbersicht.md", "\u00fcbersicht.md"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.proposed.toStdString());
        // Each row expects a single file choice, so that of the row before is dropped.
        theme->file_choices.clear();
        std::vector<std::filesystem::path> paths;
        ui.select_save_path(r.name, [&](const std::filesystem::path& path) { paths.push_back(path); });
        support::deliver_events();
        // Unscripted: cancelled, reported once with an empty path.
        ASSERT_EQ(paths.size(), 1u);
        EXPECT_TRUE(paths[0].empty());
        ASSERT_EQ(theme->file_choices.size(), 1u);
        EXPECT_TRUE(theme->file_choices[0].save);
        EXPECT_EQ(theme->file_choices[0].caption, "Save file as");
        EXPECT_EQ(theme->file_choices[0].path, r.proposed);
    }
}

TEST_F(qt_document_manager_ui_test, save_as_passes_a_non_ascii_path_through_utf8)
{
    // The second character is outside Latin-1, so a path passed through a narrow Western encoding
    // would lose it even where the umlaut survives.
    theme->save_file_answers.push_back("/tmp/\u00fcber/\u6587.txt");
    std::vector<std::filesystem::path> paths;
    ui.select_save_path(L"x", [&](const std::filesystem::path& path) { paths.push_back(path); });
    support::deliver_events();
    ASSERT_EQ(paths.size(), 1u);
    // In C++20 `u8string` holds char8_t, which `fromUtf8` is given here as plain char.
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(paths[0].u8string().c_str())),
              "/tmp/\u00fcber/\u6587.txt");
}

TEST_F(qt_document_manager_ui_test, the_live_save_as_dialog_asks_before_replacing_a_file)
{
    // Takes the place of the recording theme, so `theme` is not used from here on. The next test's
    // SetUp installs a recording one again.
    quobit::ui::ui_theme::set_instance(std::make_unique<quobit::ui::desktop::desktop_ui_theme>());
    std::vector<std::filesystem::path> paths;
    // Returns while the dialog is still open; otherwise the search below could not find it.
    ui.select_save_path(L"notes", [&](const std::filesystem::path& path) { paths.push_back(path); });
    QFileDialog* dialog = nullptr;
    // The dialog is not handed out, so it is looked for among the top-level windows. The cast
    // gives null for windows of other types.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* file_dialog = qobject_cast<QFileDialog*>(widget); file_dialog && file_dialog->isVisible())
            dialog = file_dialog;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // With this option off, Qt's dialog itself asks before an existing file is chosen for saving.
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->windowTitle(), "Save file as");
    // Stands for the user's Cancel, which has to reach the caller once, as an empty path.
    dialog->reject();
    support::deliver_events();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].empty());
}

TEST_F(qt_document_manager_ui_test, a_download_is_written_whole_to_the_chosen_file)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    theme->save_file_answers.push_back(target);
    // The zero byte would end a C string, and 0xff occurs in no UTF-8 text, so content treated as
    // text on its way to the file would come out different.
    const std::vector<std::byte> content{std::byte{'h'}, std::byte{'i'}, std::byte{0}, std::byte{0xff}};
    EXPECT_EQ(download(L"notes", content), std::optional<bool>(true));
    ASSERT_EQ(theme->file_choices.size(), 1u);
    EXPECT_EQ(theme->file_choices[0].path, "notes.txt");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The length is given because the literal would otherwise end at its zero byte.
    EXPECT_EQ(file.readAll(), QByteArray("hi\0\xff", 4));
    EXPECT_TRUE(theme->boxes.empty());
}

// The manager decides when a download is written (first the tab that holds
// the chosen file is asked about): nothing is written before it says so.
TEST_F(qt_document_manager_ui_test, a_download_is_written_when_the_manager_lets_it)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    theme->save_file_answers.push_back(target);
    // Filled by the callback and kept after it returns, as a manager does that first has to ask
    // about a tab.
    std::filesystem::path chosen;
    quobit::document_manager_ui::file_write write;
    ui.save_document_file(
        L"notes", {std::byte{'h'}, std::byte{'i'}},
        [&](const std::filesystem::path& path, const quobit::document_manager_ui::file_write& written) {
            chosen = path;
            write = written;
        });
    support::deliver_events();
    EXPECT_EQ(chosen, utf::to_path(target));
    // The choice of a file alone must not create it.
    EXPECT_FALSE(QFile::exists(target));
    // Still empty if the callback never ran, and then there would be nothing to call.
    ASSERT_TRUE(write);
    auto written = std::make_shared<std::optional<bool>>();
    // Only starts the write; the result comes later, from a worker, hence the wait below.
    write([written](bool ok) { *written = ok; });
    ASSERT_TRUE(support::wait_until([&] { return written->has_value(); }));
    EXPECT_EQ(*written, std::optional<bool>(true));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("hi"));
    EXPECT_TRUE(theme->boxes.empty());
}

// A name without an extension gets ".txt", and file systems take names of
// at most 255 bytes: the name is cut before the extension, never inside a
// character, so that the file can be written under the proposed name.
TEST_F(qt_document_manager_ui_test, a_long_download_name_without_a_dot_is_proposed_whole_with_its_extension)
{
    struct name_case {
        const char* label;
        std::wstring name;
    };
    // ".txt" leaves 255 - 4 = 251 bytes for the name. That holds 251 characters of one byte, 125
    // of two (250 bytes), 83 of three (249) or 62 of four (248), so the proposals are 255, 254,
    // 253 and 252 bytes long. The last row is exactly 251 bytes and is not cut at all.
    const std::vector<name_case> cases = {
        {"one byte each", std::wstring(300, L'a')},
        {"two bytes each", support::repeated(L"\xe9", 300)},
        {"three bytes each", support::repeated(L"\x20ac", 300)},
        {"surrogate pairs", support::repeated(L"\xd83d\xde00", 300)},
        {"fits with its extension", std::wstring(251, L'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        theme->file_choices.clear();
        // Accepts whatever name is proposed, so the file system gets to judge it when the file is
        // written.
        theme->choose_file = [&](const recording_ui_theme::file_choice& choice) { return dir.filePath(choice.path); };
        const std::vector<std::byte> content{std::byte{'h'}, std::byte{'i'}};
        // As a download proposes it: the service's name already cut to 255 bytes.
        EXPECT_EQ(download(quobit::download_file_name(c.name), content), std::optional<bool>(true));

        ASSERT_EQ(theme->file_choices.size(), 1u);
        const QString proposed = theme->file_choices[0].path;
        // The conversion gives no result for half a surrogate pair, which is how a cut inside a
        // character is noticed.
        const std::optional<std::string> utf8 = utf::to_utf8(utf::to_wstring(proposed));
        ASSERT_TRUE(utf8) << "a character was split";
        EXPECT_LE(utf8->size(), 255u);
        // 252 is what four-byte characters leave, the worst case; a shorter name means that a
        // whole character more was dropped than the limit asks for.
        EXPECT_GE(utf8->size(), 252u) << "cut more than needed";
        EXPECT_TRUE(proposed.endsWith(".txt"));
        // Without its last four characters, ".txt", the proposal must be the beginning of the name
        // asked for.
        EXPECT_TRUE(c.name.starts_with(utf::to_wstring(proposed.chopped(4))));
        QFile file(dir.filePath(proposed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("hi"));
        EXPECT_TRUE(theme->boxes.empty());
    }
    // The function refers to `dir`, which ended with its pass through the loop, so it must not
    // stay in the theme.
    theme->choose_file = nullptr;
}

TEST_F(qt_document_manager_ui_test, a_download_that_cannot_be_written_is_reported)
{
    QTemporaryDir dir;
    // A folder that does not exist cannot take the file, whoever runs the test.
    const QString target = dir.filePath("missing/notes.txt");
    theme->save_file_answers.push_back(target);
    // The failure is told twice: to the caller as false, and to the user in a box.
    EXPECT_EQ(download(L"notes.md", {std::byte{'x'}}), std::optional<bool>(false));
    EXPECT_EQ(theme->file_choices.at(0).path, "notes.md");
    const auto& box = only_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.startsWith("Can't save document: ")) << box.text.toStdString();
    // The reason comes after the prefix. Its wording is left open; only that there is one is
    // checked.
    EXPECT_GT(box.text.size(), QString("Can't save document: ").size());
    // Neither the missing folder nor a temporary file may be left behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A colleague's file in a shared folder, a file with another name: the
// editor writes such a file in place, and so does a download onto it, which
// once failed with "Bad file descriptor".
TEST_F(qt_document_manager_ui_test, a_download_onto_a_file_with_another_name_is_written_in_place)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    // Longer than the new content, so a write that failed to shorten the file would leave the end
    // of the old text.
    ASSERT_TRUE(write_file(target, "the old text of the notes"));
    std::error_code linked;
    // Gives one file two names. Writing in place changes what both show, while putting a new file
    // under the first name would leave the old text under the other. The error code keeps a file
    // system without hard links from throwing, and the test is skipped there.
    std::filesystem::create_hard_link(utf::to_path(target), utf::to_path(dir.filePath("other name.txt")), linked);
    if (linked)
        GTEST_SKIP() << "no hard links here: " << linked.message();
    theme->save_file_answers.push_back(target);
    EXPECT_EQ(download(L"notes", {std::byte{'n'}, std::byte{'e'}, std::byte{'w'}}), std::optional<bool>(true));
    // The text after the check is built only when the check fails, and then there is a first box
    // to take it from.
    EXPECT_TRUE(theme->boxes.empty()) << theme->boxes.front().text.toStdString();
    for (const QString& name : {target, dir.filePath("other name.txt")}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("new"));
    }
    // Hidden files are listed too, so a temporary file left beside the target would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"notes.txt", "other name.txt"}));
}

TEST_F(qt_document_manager_ui_test, copies_that_interrupted_saves_left_are_told_with_where_they_lie)
{
    // The second entry has no path for the file that was being saved, so its sentence has to do
    // without one.
    ui.show_left_save_copies({{"/home/ann/report.txt", "/data/save copies/1/report.txt"}, {{}, "/data/x/y.txt"}});
    const auto& box = only_box();
    EXPECT_EQ(box.kind, recording_ui_theme::box_kind::information);
    EXPECT_EQ(box.title, "Interrupted save");
    // The paths are shown with the separators of the system. Whole sentences can be converted here
    // because they have no slashes outside the paths.
    EXPECT_EQ(box.text,
              QDir::toNativeSeparators("A save of /home/ann/report.txt was cut short. The text the file had before it "
                                       "is kept in /data/save copies/1/report.txt.")
                  + "\n\n"
                  + QDir::toNativeSeparators(
                      "A save was cut short. The text its file had before it is kept in /data/x/y.txt.")
                  + "\n\nRemove the copies once you no longer need them.");
}

TEST_F(qt_document_manager_ui_test, a_cancelled_download_writes_nothing)
{
    // No answer is queued, so the theme cancels. The empty result says that the callback never
    // ran, unlike false, which means a write that failed.
    EXPECT_EQ(download(L"notes", {std::byte{'x'}}), std::nullopt);
    EXPECT_EQ(theme->file_choices.size(), 1u);
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(qt_document_manager_ui_test, open_reads_the_chosen_file_or_reports_why_not)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("\u00fcber.txt");
    ASSERT_TRUE(write_file(path, "abc"));
    std::vector<chosen_file> calls;
    auto callback = [&](std::wstring name, std::vector<std::byte> content) {
        calls.push_back({std::move(name), std::move(content)});
    };

    theme->open_file_answers.push_back(path);
    ui.open_document_file(callback);
    // The file is read on a worker, so the test waits for the callback and doesn't just deliver
    // the events.
    ASSERT_TRUE(support::wait_until([&] { return !calls.empty(); }));
    // The name comes without its folder.
    EXPECT_EQ(calls[0].name, L"\u00fcber.txt");
    EXPECT_EQ(calls[0].content, bytes_of("abc"));
    EXPECT_EQ(theme->file_choices.at(0).caption, "Open document");
    EXPECT_FALSE(theme->file_choices.at(0).save);

    // A file that can't be read gives a box and no callback, so the number of calls stays at one.
    theme->open_file_answers.push_back(dir.filePath("missing.txt"));
    ui.open_document_file(callback);
    ASSERT_TRUE(support::wait_until([&] { return !theme->boxes.empty(); }));
    EXPECT_EQ(calls.size(), 1u);
    const auto& box = only_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.startsWith("Can't open document: "));

    // Cancelling adds neither a call nor a box; the one box counted below is that of the missing
    // file.
    ui.open_document_file(callback); // cancelled
    support::deliver_events();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(theme->boxes.size(), 1u);
}

// What File > Open refuses is no document to upload either: a pipe that
// nothing writes to would wait for good, a device may never end. Each is
// refused unopened, with the reason, and the next file still uploads.
TEST_F(qt_document_manager_ui_test, an_upload_refuses_what_file_open_refuses)
{
    QTemporaryDir dir;
    const std::filesystem::path top = utf::to_path(dir.path());
    const std::string not_regular = "it is not a regular file";
    struct refused_case {
        std::filesystem::path path;
        std::string reason;
    };
    // The folder is a case on every system; the others are added only where such a file can be
    // made or exists.
    std::vector<refused_case> cases = {{top, "it is a folder"}};
    if (support::make_named_pipe(top / "pipe"))
        cases.push_back({top / "pipe", not_regular});
    if (std::filesystem::exists("/dev/zero"))
        cases.push_back({"/dev/zero", not_regular});
    // A local socket is a file only where the system makes it one.
    QLocalServer server;
    const QString socket_path = dir.filePath("socket");
    if (server.listen(socket_path) && QFileInfo::exists(socket_path))
        cases.push_back({utf::to_path(socket_path), not_regular});

    std::vector<chosen_file> calls;
    auto callback = [&](std::wstring name, std::vector<std::byte> content) {
        calls.push_back({std::move(name), std::move(content)});
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.path.string());
        theme->boxes.clear();
        theme->open_file_answers.push_back(utf::path_to_qstring(c.path));
        ui.open_document_file(callback);
        // If the file were opened and read, the wait would run out and the assertion fail, so the
        // test itself does not hang.
        ASSERT_TRUE(support::wait_until([&] { return !theme->boxes.empty(); }));
        const auto& box = only_box();
        EXPECT_EQ(box.kind, recording_ui_theme::box_kind::error);
        EXPECT_EQ(box.title, "Error");
        // Two prefixes in a row: the first says what the user was doing, the second names the file
        // by its full path, followed by the reason.
        EXPECT_EQ(box.text.toStdString(),
                  "Can't open document: Can't open file \"" + c.path.string() + "\": " + c.reason);
        EXPECT_TRUE(calls.empty());
    }

    // The same `ui` is used again, so a refusal must leave nothing behind that stops the next
    // upload.
    theme->open_file_answers.push_back(dir.filePath("notes.txt"));
    ASSERT_TRUE(write_file(dir.filePath("notes.txt"), "text"));
    ui.open_document_file(callback);
    ASSERT_TRUE(support::wait_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].name, L"notes.txt");
    EXPECT_EQ(calls[0].content, bytes_of("text"));
}

// A file on a share that stops answering must not hold the window: its read
// waits on a worker while the event loop turns, and a file chosen next
// uploads meanwhile; the held read, when it ends, hands on nothing.
TEST_F(qt_document_manager_ui_test, an_upload_reads_off_the_ui_thread_and_a_new_choice_drops_the_held_read)
{
    QTemporaryDir dir;
    ASSERT_TRUE(write_file(dir.filePath("slow.txt"), "slow"));
    ASSERT_TRUE(write_file(dir.filePath("quick.txt"), "quick"));
    // In place before the first file is chosen, since the read may start at once.
    held_read held("slow.txt");
    std::vector<chosen_file> calls;
    auto callback = [&](std::wstring name, std::vector<std::byte> content) {
        calls.push_back({std::move(name), std::move(content)});
    };

    theme->open_file_answers.push_back(dir.filePath("slow.txt"));
    ui.open_document_file(callback);
    // Ends in either case, held on a worker or seen on the UI thread, so a read on the wrong
    // thread is reported by the next line and not as a wait that ran out.
    ASSERT_TRUE(support::wait_until([&] { return held.gate().waiting() || held.read_on_ui_thread(); }));
    EXPECT_FALSE(held.read_on_ui_thread());

    theme->open_file_answers.push_back(dir.filePath("quick.txt"));
    // Chosen while the first read is still held. It has to finish without that one, and it also
    // makes that one's result unwanted.
    ui.open_document_file(callback);
    ASSERT_TRUE(support::wait_until([&] { return !calls.empty(); }));
    EXPECT_EQ(calls[0].name, L"quick.txt");
    EXPECT_EQ(calls[0].content, bytes_of("quick"));

    // Lets the held read run to its end only now, after the newer file has been handed on.
    held.gate().open();
    // Without this wait the count below could be taken before a late callback had its chance to
    // run.
    ASSERT_TRUE(support::wait_for_background_work());
    // Shows that the slow read did get past the gate; otherwise a single call would prove nothing
    // about dropping it.
    EXPECT_TRUE(held.gate().passed());
    EXPECT_EQ(calls.size(), 1u) << "the dropped read handed on its file";
    // A dropped read is no error, so the user isn't told of it.
    EXPECT_TRUE(theme->boxes.empty());
}

} // namespace
