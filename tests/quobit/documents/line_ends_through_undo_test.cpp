// A file keeps the kind of every line break it was read with ("\n", "\r\n",
// a lone "\r", U+2029). Whatever takes breaks away and puts them back (Undo,
// Redo, a rejected change) must put each back as the kind it was: a file
// edited and brought back saves byte for byte, while its tab shows no change.

#include "quobit/documents/file_ai_text_document.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/line_ends.h"
#include "quobit/text/text_modification.h"
#include "support/ai_text_parts.h"
#include "support/manual_event_queue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quobit::file_ai_text_document;
using quobit::text::text_document;
using tmvc::position;

std::string read_bytes(const fs::path& path)
{
    // Binary mode matters here: a text-mode read may turn "\r\n" into "\n" on some platforms,
    // hiding the very difference the tests compare. A file that can't be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The model's text of a file's bytes: every break as '\n', as the loader
// splits them.
std::wstring model_text(const std::string& bytes)
{
    const std::wstring wide = quobit::utf8_to_wide(bytes);
    std::wstring text;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        // Only the '\r' of a pair is dropped; the '\n' after it is added on the next turn, so a
        // pair counts as one break. "three\r\n\rend" becomes "three\n\nend": the pair gives one
        // break and the lone '\r' another, with an empty line between.
        if (wide[i] == L'\r' && i + 1 < wide.size() && wide[i + 1] == L'\n')
            continue;
        text += wide[i] == L'\r' || wide[i] == L'\x2029' ? L'\n' : wide[i];
    }
    return text;
}

// Keeps cut text in memory, so the tests leave the system's clipboard alone. The view passed in is
// copied into a string, so it need not outlive the call.
class test_clipboard : public tmvc::basic_clipboard<char16_t> {
public:
    void set_text(std::u16string_view text) override { text_ = text; }
    std::u16string text() const override { return text_; }

private:
    std::u16string text_;
};

class line_ends_through_undo_test : public ::testing::Test {
protected:
    void load(const std::string& bytes)
    {
        // The model gets text in which every break is '\n', so the kinds can't be recovered from
        // it. They are handed over separately below, taken from the original bytes.
        auto parts = support::make_ai_text_parts(model_text(bytes), script, queue);
        // Taken before the agent is moved into the document, which owns it from then on. The
        // pointer is good until the next load replaces the document.
        agent = parts.agent.get();
        doc = std::make_unique<file_ai_text_document>(path, L"", queue, std::move(parts.text), std::move(parts.agent),
                                                      std::vector<quobit::net::cloud_client::chat_message>{});
        doc->set_line_ends(quobit::text::line_ends::of_utf8(bytes));
    }

    text_document& text() { return doc->get_text_document(); }

    void select(const position& anchor, const position& caret) { text().selection.set_selection(anchor, caret); }
    void select_all() { select({0, 0}, text().model.end_position()); }

    std::string saved()
    {
        // Empty until the callback runs, so the check below tells a save that never answered from
        // one that answered with an error. The callback writes to this local, so the queue has to
        // run before the function returns.
        std::optional<bool> ok;
        doc->save([&ok](const quobit::async::async_result<bool>& r) { ok = r.value.has_value(); }).release();
        queue.impl().run_pending();
        EXPECT_EQ(ok, std::optional<bool>(true));
        return read_bytes(path);
    }

    // Runs a text action on the selection, answered with `answer`.
    quobit::text::text_modification* run_action(const std::wstring& answer)
    {
        // The answer is scripted before the action starts, and running the queue carries the
        // action through to the popup holding the proposed change.
        script.reply_message(answer);
        agent->start_action(L"Rewrite");
        queue.impl().run_pending();
        return only_modification();
    }

    // The popup stays owned by the text's list of popups. Without a modification the test is
    // marked as failed but goes on, and the result is null; with several, the last in the list is
    // returned.
    quobit::text::text_modification* only_modification()
    {
        quobit::text::text_modification* found = nullptr;
        for (const auto& popup : text().popups()) {
            if (auto* modification = dynamic_cast<quobit::text::text_modification*>(popup.get()))
                found = modification;
        }
        EXPECT_NE(found, nullptr);
        return found;
    }

    QTemporaryDir dir;
    // Initialized from `dir`, which must therefore stay declared above it.
    fs::path path = fs::path(dir.path().toStdString()) / "doc.txt";
    support::manual_event_queue queue;
    support::fake_agent_script script;
    test_clipboard clipboard;
    quobit::text::text_agent* agent = nullptr;
    std::unique_ptr<file_ai_text_document> doc;
};

TEST_F(line_ends_through_undo_test, breaks_taken_and_brought_back_keep_their_kinds)
{
    // Every file has a first line of at least one character and at least three lines, which the
    // fixed positions {0, 1} and {2, 0} in the edits rely on. A new file here must keep to that.
    const std::vector<std::pair<const char*, std::string>> files = {
        {"crlf with stray crs", "one\r\ntwo\rstray\r\nthree\r\n\rend"},
        {"mixed lf and crlf", "a\nb\r\nc\nd\r\ne\n"},
        {"paragraph separators", "p\xE2\x80\xA9q\nr\xE2\x80\xA9"},
        {"classic mac", "x\ry\r\rz\r"},
    };
    struct edit_case {
        const char* name;
        std::function<void()> edit;
    };
    // The edits capture the fixture, not a document, so each works on whatever document the latest
    // load made.
    const std::vector<edit_case> edits = {
        {"select all, delete, undo",
         [this] {
             select_all();
             text().controller.delete_forward();
             text().controller.undo();
         }},
        {"delete the break after the first line, undo",
         [this] {
             // With anchor and caret both at the end of the first line, deleting forward takes
             // just the break. For "x\ry" that joins the lines into "xy".
             const position end{0, text().model.line_length(0)};
             select(end, end);
             text().controller.delete_forward();
             text().controller.undo();
         }},
        {"cut across breaks, undo",
         [this] {
             // Takes two breaks at once, of different kinds in three of the files: in the first it
             // removes "ne\r\ntwo\r", a pair and a lone '\r'.
             select({0, 1}, {2, 0});
             text().controller.cut(clipboard);
             text().controller.undo();
         }},
        {"select all, delete, undo, redo, undo",
         [this] {
             select_all();
             text().controller.delete_forward();
             text().controller.undo();
             text().controller.redo();
             text().controller.undo();
         }},
        {"type over everything, undo both steps",
         [this] {
             select_all();
             text().controller.type_character(u'q');
             // Typing over a selection makes two undo steps: the first undo takes back the 'q',
             // the second brings back the deleted text.
             text().controller.undo();
             text().controller.undo();
         }},
        {"a text action's answer accepted, then undone",
         [this] {
             select_all();
             agent->accept_modification(run_action(L"new\ntext"));
             text().controller.undo();
         }},
        {"a text action's answer rejected",
         [this] {
             select_all();
             agent->reject_modification(run_action(L"new\ntext"));
         }},
        {"the assistant's deletion rejected",
         [this] {
             agent->set_doc_access_mode(quobit::text::doc_access_mode::write);
             const position end = text().model.end_position();
             script.reply_function_call("d", L"delete_text",
                                        L"{\"range\":{\"start\":{\"line\":0,\"column\":1},\"end\":{\"line\":"
                                            + std::to_wstring(end.line) + L",\"column\":0}}}");
             script.reply_message(L"done");
             auto turn = agent->send_message(L"delete", [](const quobit::async::async_result<std::wstring>&) {});
             queue.impl().run_pending();
             agent->reject_modification(only_modification());
         }},
    };
    for (const auto& [file_name, bytes] : files) {
        for (const auto& e : edits) {
            SCOPED_TRACE(std::string(file_name) + ": " + e.name);
            // A fresh document for each pair of file and edit, so no undo history or line ends
            // carry over from the case before.
            load(bytes);
            const std::wstring before = text().get_text();
            e.edit();
            // The model's text shows that all characters and breaks are back, but not their kinds,
            // since each break is '\n' there. Only the saved bytes below show the kinds.
            EXPECT_EQ(text().get_text(), before);
            EXPECT_EQ(saved(), bytes);
        }
    }
}

// A break typed anew ends its line as most of the file's lines do, and Redo
// brings it back as that same kind.
TEST_F(line_ends_through_undo_test, a_typed_break_redone_comes_back_as_it_was_typed)
{
    // Two breaks are "\r\n" and one is "\n", so a break typed after "a" is saved as "\r\n".
    const std::string bytes = "a\r\nb\r\nc\nd";
    load(bytes);
    const position end{0, 1};
    select(end, end);
    text().controller.type_character(u'\n');
    // Saving between the steps also shows that a save leaves undo and redo working.
    const std::string typed = saved();
    EXPECT_EQ(typed, "a\r\n\r\nb\r\nc\nd");
    text().controller.undo();
    EXPECT_EQ(saved(), bytes);
    text().controller.redo();
    EXPECT_EQ(saved(), typed);
}

} // namespace
