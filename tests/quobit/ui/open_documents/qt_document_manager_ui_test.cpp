#include "quobit/ui/open_documents/qt_document_manager_ui.h"

#include "quobit/session/download_file_name.h"
#include "quobit/ui/desktop/desktop_ui_theme.h"
#include "quobit/ui/widgets/ui_theme.h"

#include "support/repeated_text.h"
#include "support/ui/recording_ui_theme.h"
#include "utf/qt_conversion.h"
#include "utf/utf8.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

using quobit::close_action;
using support::recording_ui_theme;

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class qt_document_manager_ui_test : public ::testing::Test {
protected:
    void SetUp() override { theme = &recording_ui_theme::install(); }

    const recording_ui_theme::box& only_box()
    {
        EXPECT_EQ(theme->boxes.size(), 1u);
        return theme->boxes.back();
    }

    recording_ui_theme* theme = nullptr;
    quobit::ui::qt_document_manager_ui ui{nullptr};
};

TEST_F(qt_document_manager_ui_test, error_rows_show_their_prefix_and_the_message_unchanged)
{
    using show = void (quobit::ui::qt_document_manager_ui::*)(const std::wstring&);
    struct row {
        show operation;
        QString text;
    };
    const row rows[] = {
        {&quobit::ui::qt_document_manager_ui::show_create_document_error, "Can't create document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_open_document_error, "Can't open document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_load_document_error, "Can't load document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_save_document_error, "Can't save document: %1 100%"},
        {&quobit::ui::qt_document_manager_ui::show_remove_document_error, "Can't remove document: %1 100%"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        theme->boxes.clear();
        (ui.*r.operation)(L"%1 100%");
        const auto& box = only_box();
        EXPECT_EQ(box.kind, recording_ui_theme::box_kind::error);
        EXPECT_EQ(box.title, "Error");
        EXPECT_EQ(box.text, r.text);
        EXPECT_FALSE(box.had_parent);
    }
}

TEST_F(qt_document_manager_ui_test, remove_question_is_true_only_for_yes_and_tells_of_unsaved_changes)
{
    for (const bool open_with_changes : {false, true}) {
        for (int button : {int(QMessageBox::Yes), int(QMessageBox::No), int(QMessageBox::Cancel),
                           int(QMessageBox::Escape), int(QMessageBox::NoButton)}) {
            SCOPED_TRACE(std::to_string(button) + (open_with_changes ? ", open with changes" : ""));
            theme->boxes.clear();
            theme->question_answers.push_back(button);
            std::vector<bool> answers;
            ui.confirm_remove_document(L"Plans", open_with_changes, [&](bool yes) { answers.push_back(yes); });
            support::drain_events();
            EXPECT_EQ(answers, std::vector<bool>{button == QMessageBox::Yes});
            const auto& box = only_box();
            EXPECT_EQ(box.kind, recording_ui_theme::box_kind::question);
            EXPECT_EQ(box.title, "Remove document");
            EXPECT_EQ(box.text,
                      open_with_changes ? "Document Plans is open with unsaved changes. Are you sure you want to "
                                          "remove it? The changes will be lost."
                                        : "Are you sure you want to remove document Plans?");
            EXPECT_EQ(box.buttons, QMessageBox::Yes | QMessageBox::No);
            EXPECT_EQ(box.default_button, QMessageBox::No);
        }
    }
}

TEST_F(qt_document_manager_ui_test, save_questions_map_every_other_answer_to_cancel)
{
    struct question {
        std::function<void(std::function<void(close_action)>)> ask;
        QString text;
        QMessageBox::StandardButton save;
    };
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
            support::drain_events();
            EXPECT_EQ(answers, std::vector<close_action>{a.expected});
            const auto& box = only_box();
            EXPECT_EQ(box.title, "Unsaved changes");
            EXPECT_EQ(box.text, q.text);
            EXPECT_EQ(box.buttons, q.save | QMessageBox::Discard | QMessageBox::Cancel);
            EXPECT_EQ(box.default_button, q.save);
        }
    }
}

TEST_F(qt_document_manager_ui_test, save_as_proposes_txt_only_without_an_extension)
{
    struct row {
        std::wstring name;
        QString proposed;
    };
    const row rows[] = {{L"notes", "notes.txt"},
                        {L"notes.md", "notes.md"},
                        {L"\u00dcber", "\u00dcber.txt"},
                        {L"\u00fcbersicht.md", "\u00fcbersicht.md"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.proposed.toStdString());
        theme->file_choices.clear();
        std::vector<std::filesystem::path> paths;
        ui.select_save_path(r.name, [&](const std::filesystem::path& path) { paths.push_back(path); });
        support::drain_events();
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
    theme->save_file_answers.push_back("/tmp/\u00fcber/\u6587.txt");
    std::vector<std::filesystem::path> paths;
    ui.select_save_path(L"x", [&](const std::filesystem::path& path) { paths.push_back(path); });
    support::drain_events();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(paths[0].u8string().c_str())),
              "/tmp/\u00fcber/\u6587.txt");
}

TEST_F(qt_document_manager_ui_test, the_live_save_as_dialog_asks_before_replacing_a_file)
{
    quobit::ui::ui_theme::set_instance(std::make_unique<quobit::ui::desktop::desktop_ui_theme>());
    std::vector<std::filesystem::path> paths;
    ui.select_save_path(L"notes", [&](const std::filesystem::path& path) { paths.push_back(path); });
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* file_dialog = qobject_cast<QFileDialog*>(widget); file_dialog && file_dialog->isVisible())
            dialog = file_dialog;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(dialog->windowTitle(), "Save file as");
    dialog->reject();
    support::drain_events();
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths[0].empty());
}

TEST_F(qt_document_manager_ui_test, a_download_is_written_whole_to_the_chosen_file)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    theme->save_file_answers.push_back(target);
    const std::vector<std::byte> content{std::byte{'h'}, std::byte{'i'}, std::byte{0}, std::byte{0xff}};
    ui.save_document_file(L"notes", content, {});
    support::drain_events();
    ASSERT_EQ(theme->file_choices.size(), 1u);
    EXPECT_EQ(theme->file_choices[0].path, "notes.txt");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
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
    std::filesystem::path chosen;
    std::function<bool()> write;
    ui.save_document_file(L"notes", {std::byte{'h'}, std::byte{'i'}},
                          [&](const std::filesystem::path& path, const std::function<bool()>& written) {
                              chosen = path;
                              write = written;
                          });
    support::drain_events();
    EXPECT_EQ(chosen, utf::to_path(target));
    EXPECT_FALSE(QFile::exists(target));
    ASSERT_TRUE(write);
    EXPECT_TRUE(write());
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
        theme->choose_file = [&](const recording_ui_theme::file_choice& choice) { return dir.filePath(choice.path); };
        const std::vector<std::byte> content{std::byte{'h'}, std::byte{'i'}};
        // As a download proposes it: the service's name already cut to 255 bytes.
        ui.save_document_file(quobit::download_file_name(c.name), content, {});
        support::drain_events();

        ASSERT_EQ(theme->file_choices.size(), 1u);
        const QString proposed = theme->file_choices[0].path;
        const std::optional<std::string> utf8 = utf::to_utf8(utf::to_wstring(proposed));
        ASSERT_TRUE(utf8) << "a character was split";
        EXPECT_LE(utf8->size(), 255u);
        EXPECT_GE(utf8->size(), 252u) << "cut more than needed";
        EXPECT_TRUE(proposed.endsWith(".txt"));
        EXPECT_TRUE(c.name.starts_with(utf::to_wstring(proposed.chopped(4))));
        QFile file(dir.filePath(proposed));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
        EXPECT_EQ(file.readAll(), QByteArray("hi"));
        EXPECT_TRUE(theme->boxes.empty());
    }
    theme->choose_file = nullptr;
}

TEST_F(qt_document_manager_ui_test, a_download_that_cannot_be_written_is_reported)
{
    QTemporaryDir dir;
    // A folder that does not exist cannot take the file, whoever runs the test.
    const QString target = dir.filePath("missing/notes.txt");
    theme->save_file_answers.push_back(target);
    ui.save_document_file(L"notes.md", {std::byte{'x'}}, {});
    support::drain_events();
    EXPECT_EQ(theme->file_choices.at(0).path, "notes.md");
    const auto& box = only_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.startsWith("Can't save document: ")) << box.text.toStdString();
    EXPECT_GT(box.text.size(), QString("Can't save document: ").size());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// A colleague's file in a shared folder, a file with another name: the
// editor writes such a file in place, and so does a download onto it, which
// once failed with "Bad file descriptor".
TEST_F(qt_document_manager_ui_test, a_download_onto_a_file_with_another_name_is_written_in_place)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("notes.txt");
    ASSERT_TRUE(write_file(target, "the old text of the notes"));
    std::error_code linked;
    std::filesystem::create_hard_link(utf::to_path(target), utf::to_path(dir.filePath("other name.txt")), linked);
    if (linked)
        GTEST_SKIP() << "no hard links here: " << linked.message();
    theme->save_file_answers.push_back(target);
    ui.save_document_file(L"notes", {std::byte{'n'}, std::byte{'e'}, std::byte{'w'}}, {});
    support::drain_events();
    EXPECT_TRUE(theme->boxes.empty()) << theme->boxes.front().text.toStdString();
    for (const QString& name : {target, dir.filePath("other name.txt")}) {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray("new"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"notes.txt", "other name.txt"}));
}

TEST_F(qt_document_manager_ui_test, copies_that_interrupted_saves_left_are_told_with_where_they_lie)
{
    ui.show_left_save_copies({{"/home/ann/report.txt", "/data/save copies/1/report.txt"}, {{}, "/data/x/y.txt"}});
    const auto& box = only_box();
    EXPECT_EQ(box.kind, recording_ui_theme::box_kind::information);
    EXPECT_EQ(box.title, "Interrupted save");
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
    ui.save_document_file(L"notes", {std::byte{'x'}}, {});
    support::drain_events();
    EXPECT_EQ(theme->file_choices.size(), 1u);
    EXPECT_TRUE(theme->boxes.empty());
}

TEST_F(qt_document_manager_ui_test, open_reads_the_chosen_file_or_reports_why_not)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("\u00fcber.txt");
    ASSERT_TRUE(write_file(path, "abc"));
    struct call {
        std::wstring name;
        std::vector<std::byte> content;
    };
    std::vector<call> calls;
    auto callback = [&](std::wstring name, std::vector<std::byte> content) {
        calls.push_back({std::move(name), std::move(content)});
    };

    theme->open_file_answers.push_back(path);
    ui.open_document_file(callback);
    support::drain_events();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, L"\u00fcber.txt");
    EXPECT_EQ(calls[0].content, (std::vector<std::byte>{std::byte{'a'}, std::byte{'b'}, std::byte{'c'}}));
    EXPECT_EQ(theme->file_choices.at(0).caption, "Open document");
    EXPECT_FALSE(theme->file_choices.at(0).save);

    theme->open_file_answers.push_back(dir.filePath("missing.txt"));
    ui.open_document_file(callback);
    support::drain_events();
    EXPECT_EQ(calls.size(), 1u);
    const auto& box = only_box();
    EXPECT_EQ(box.title, "Error");
    EXPECT_TRUE(box.text.startsWith("Can't open document: "));

    ui.open_document_file(callback); // cancelled
    support::drain_events();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(theme->boxes.size(), 1u);
}

} // namespace
