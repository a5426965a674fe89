/*
 * Drives text_document through its model, controller, selection and history, and checks the text,
 * popup ranges, modified state and signal order that result. Order is tested by letting signal
 * handlers, popups and fake operations append strings to one shared vector, which is then compared
 * whole, so an extra signal fails a test just as a missing one does. Where popups or operations
 * write to that vector as they die, it is declared before the document, so that it outlives them.
 * Where load fills the document, handlers are connected afterwards, which keeps the loading itself
 * out of the log.
 */
#include "quobit/text/text_document.h"

#include "quobit/async/abstract_async_operation.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/lines_from_utf8.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_modification.h"
#include "tmvc/edit_transaction.h"
#include "utf/utf16.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace quobit::text {
namespace {

using tmvc::position;
using tmvc::range;

// Goes through the stream operator of position, so the expected strings, such as "(0, 4)", depend
// on that operator's format.
std::string str(const position& p)
{
    std::ostringstream out;
    out << p;
    return out.str();
}

std::string str(const range& r)
{
    std::ostringstream out;
    out << r;
    return out.str();
}

// A popup that notes its own destruction.
struct probe_popup : text_popup {
    // The log is held by reference, so it must outlive the popup and whatever document owns the
    // popup.
    probe_popup(const tmvc::range& r, std::vector<std::string>& log, std::string name)
        : text_popup(r), log(log), name(std::move(name))
    {}
    // Writing from the destructor lets a test tell the popup_removed signal from the actual end of
    // the object, and check that the signal comes first.
    ~probe_popup() override { log.push_back("destroyed " + name); }

    std::vector<std::string>& log;
    std::string name;
};

// Stands in for a running request. Its release only logs and frees nothing, so a test can keep it
// on the stack and hand its address to an operation_handle; it must then outlive that handle.
struct fake_operation : async::abstract_async_operation {
    explicit fake_operation(std::vector<std::string>& log, std::string name) : log(log), name(std::move(name)) {}
    void cancel() override { log.push_back("cancel " + name); }
    void release() override { log.push_back("release " + name); }

    std::vector<std::string>& log;
    std::string name;
};

// The modified state is cleared after the text is set, so a test starts from a saved document
// whatever set_text did to that state.
void load(text_document& doc, const std::wstring& text)
{
    doc.set_text(text);
    doc.set_modified(false);
}

TEST(text_document, starts_empty_saved_and_without_popups)
{
    text_document doc;
    EXPECT_EQ(doc.get_text(), L"");
    EXPECT_FALSE(doc.is_modified());
    EXPECT_FALSE(doc.has_selection());
    EXPECT_EQ(doc.get_selection(), (range{{0, 0}, {0, 0}}));
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_FALSE(doc.controller.use_spaces);
    EXPECT_EQ(doc.controller.tab_width, 4u);
    EXPECT_FALSE(doc.controller.overwrite);
    EXPECT_TRUE(doc.controller.recording);
    // The numeric values are pinned as well as the names, so reordering the enumerators fails
    // here.
    EXPECT_EQ(static_cast<int>(doc_access_mode::none), 0);
    EXPECT_EQ(static_cast<int>(doc_access_mode::read), 1);
    EXPECT_EQ(static_cast<int>(doc_access_mode::write), 2);
}

// Who sees an edit, and in which order: the selection controller forgets its
// column, the document moves its popups, later listeners (agent, autosave,
// view) see the new text with the old selection, and only then does the
// selection move, on the late signals; the history reports last.
TEST(text_document, listeners_see_an_edit_in_a_fixed_order)
{
    text_document doc;
    load(doc, L"abc def");
    doc.add_popup(std::make_unique<text_modification>(range{{0, 4}, {0, 7}}, L"old", L"def"));
    // Ownership has passed to the document, so a raw pointer is kept to read the live range. It
    // stays valid because the edits below all happen before the popup and move it without removing
    // it.
    const text_popup* popup = doc.popups().front().get();

    std::vector<std::string> log;
    // Captures by reference and reads caret, column and popup range when a signal fires. Each log
    // line is thus a snapshot of how far the edit had got at that moment.
    const auto state = [&] {
        return " caret " + str(doc.selection.caret()) + " column " + std::to_string(doc.controller.remembered_column)
            + " popup " + str(popup->range);
    };
    // Declared after the log and the lambda, so the connections are cut before the things their
    // handlers refer to are destroyed.
    std::vector<boost::signals2::scoped_connection> c;
    c.emplace_back(doc.model.before_insert.connect([&](const range&) { log.push_back("before_insert" + state()); }));
    c.emplace_back(doc.model.inserted.connect([&](const range&) { log.push_back("inserted" + state()); }));
    c.emplace_back(doc.model.inserted_late.connect([&](const range&) { log.push_back("inserted_late" + state()); }));
    c.emplace_back(doc.model.before_erase.connect([&](const range&) { log.push_back("before_erase" + state()); }));
    c.emplace_back(doc.model.erased.connect([&](const range&) { log.push_back("erased" + state()); }));
    c.emplace_back(doc.model.erased_late.connect([&](const range&) { log.push_back("erased_late" + state()); }));
    c.emplace_back(doc.popup_changed.connect([&](text_popup*) { log.push_back("popup_changed" + state()); }));
    c.emplace_back(doc.selection.changed.connect([&] { log.push_back("selection_changed" + state()); }));
    c.emplace_back(doc.history.can_undo_changed.connect([&] { log.push_back("can_undo_changed"); }));
    c.emplace_back(doc.modified_changed.connect([&](bool m) { log.push_back("modified " + std::to_string(m)); }));

    // A non-zero column makes its reset visible: it reads 3 in before_insert and 0 from the next
    // signal on.
    doc.controller.remembered_column = 3;
    doc.controller.type_character(L'x');
    // Typing one character at (0, 0) moves the popup from columns 4-7 to 5-8. The column is
    // already 0 when popup_changed fires, so the controller has reacted before the popups move.
    // The caret still reads (0, 0) in inserted and has become (0, 1) by inserted_late.
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "before_insert caret (0, 0) column 3 popup (0, 4)-(0, 7)",
                  "popup_changed caret (0, 0) column 0 popup (0, 5)-(0, 8)",
                  "inserted caret (0, 0) column 0 popup (0, 5)-(0, 8)",
                  "selection_changed caret (0, 1) column 0 popup (0, 5)-(0, 8)",
                  "inserted_late caret (0, 1) column 0 popup (0, 5)-(0, 8)",
                  "can_undo_changed",
                  "modified 1",
              }));

    log.clear();
    doc.controller.remembered_column = 3;
    doc.controller.delete_backward();
    // Neither can_undo_changed nor a modified entry is expected here: undo was already possible
    // and the document already modified, and those signals report changes of state, not edits.
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "before_erase caret (0, 1) column 3 popup (0, 5)-(0, 8)",
                  "popup_changed caret (0, 1) column 0 popup (0, 4)-(0, 7)",
                  "erased caret (0, 1) column 0 popup (0, 4)-(0, 7)",
                  "selection_changed caret (0, 0) column 0 popup (0, 4)-(0, 7)",
                  "erased_late caret (0, 0) column 0 popup (0, 4)-(0, 7)",
              }));

    // A direct change (as the agent's tools make): the controller rebases the
    // history before anyone else hears of the edit; the typed step survives.
    log.clear();
    doc.model.insert({0, 0}, u"yy");
    // The surviving history is also why the log below has no can_undo_changed entry. The caret at
    // (0, 0) is pushed behind the two inserted units, to (0, 2).
    EXPECT_TRUE(doc.history.can_undo());
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "before_insert caret (0, 0) column 0 popup (0, 4)-(0, 7)",
                  "popup_changed caret (0, 0) column 0 popup (0, 6)-(0, 9)",
                  "inserted caret (0, 0) column 0 popup (0, 6)-(0, 9)",
                  "selection_changed caret (0, 2) column 0 popup (0, 6)-(0, 9)",
                  "inserted_late caret (0, 2) column 0 popup (0, 6)-(0, 9)",
              }));
}

// The cases use designated initializers, which must follow the order of these fields. Fields left
// out are value-initialized, so an omitted removed or changed means false and an omitted text is
// empty.
struct popup_case {
    const char* name;
    std::vector<std::wstring> lines;
    range popup;
    bool insert; // else erase
    // For an insert only the start is used, so those cases leave the end as {}.
    range edit; // an insert puts `text` at edit.start
    std::wstring text;
    bool removed;
    range moved_to; // when not removed
    // Kept apart from moved_to because the signal can fire with an unchanged range: erasing (0,
    // 4)-(0, 6) next to an empty popup at (0, 4) announces it although it stays put.
    bool changed; // popup_changed emitted
};

TEST(text_document, popups_move_or_vanish_with_every_edit)
{
    const std::wstring digits = L"0123456789";
    const std::vector<popup_case> cases = {
        {.name = "insert at its start pushes it along",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = true,
         .edit = {{0, 2}, {}},
         .text = L"xx",
         .moved_to = {{0, 4}, {0, 7}},
         .changed = true},
        {.name = "insert at its end leaves it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = true,
         .edit = {{0, 5}, {}},
         .text = L"xx",
         .moved_to = {{0, 2}, {0, 5}}},
        {.name = "insert inside removes it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = true,
         .edit = {{0, 3}, {}},
         .text = L"xx",
         .removed = true},
        {.name = "insert before moves it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = true,
         .edit = {{0, 0}, {}},
         .text = L"x",
         .moved_to = {{0, 3}, {0, 6}},
         .changed = true},
        {.name = "insert after leaves it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = true,
         .edit = {{0, 8}, {}},
         .text = L"x",
         .moved_to = {{0, 2}, {0, 5}}},
        {.name = "insert at an empty popup leaves it before the new text",
         .lines = {digits},
         .popup = {{0, 4}, {0, 4}},
         .insert = true,
         .edit = {{0, 4}, {}},
         .text = L"xy",
         .moved_to = {{0, 4}, {0, 4}}},
        {.name = "lines inserted at an empty popup leave it",
         .lines = {digits},
         .popup = {{0, 4}, {0, 4}},
         .insert = true,
         .edit = {{0, 4}, {}},
         .text = L"x\ny",
         .moved_to = {{0, 4}, {0, 4}}},
        {.name = "insert before an empty popup moves it",
         .lines = {digits},
         .popup = {{0, 4}, {0, 4}},
         .insert = true,
         .edit = {{0, 3}, {}},
         .text = L"xy",
         .moved_to = {{0, 6}, {0, 6}},
         .changed = true},
        {.name = "line breaks above move it down",
         .lines = {L"a", L"b", L"c", L"def"},
         .popup = {{3, 1}, {3, 2}},
         .insert = true,
         .edit = {{1, 0}, {}},
         .text = L"\n\n",
         .moved_to = {{5, 1}, {5, 2}},
         .changed = true},
        {.name = "lines inserted at the start of a multi-line popup",
         .lines = {L"abcd", L"ef", L"gh"},
         .popup = {{0, 2}, {2, 1}},
         .insert = true,
         .edit = {{0, 2}, {}},
         .text = L"x\ny",
         .moved_to = {{1, 1}, {3, 1}},
         .changed = true},
        {.name = "lines inserted before it on its line",
         .lines = {L"ab", L"cdef"},
         .popup = {{1, 2}, {1, 4}},
         .insert = true,
         .edit = {{1, 0}, {}},
         .text = L"x\ny",
         .moved_to = {{2, 3}, {2, 5}},
         .changed = true},
        {.name = "erase touching its end leaves it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = false,
         .edit = {{0, 5}, {0, 7}},
         .moved_to = {{0, 2}, {0, 5}}},
        {.name = "erase touching its start moves it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = false,
         .edit = {{0, 0}, {0, 2}},
         .moved_to = {{0, 0}, {0, 3}},
         .changed = true},
        {.name = "erase overlapping its end removes it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = false,
         .edit = {{0, 4}, {0, 6}},
         .removed = true},
        {.name = "erase overlapping its start removes it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = false,
         .edit = {{0, 1}, {0, 3}},
         .removed = true},
        {.name = "erase across it removes it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = false,
         .edit = {{0, 1}, {0, 7}},
         .removed = true},
        {.name = "erase inside it removes it",
         .lines = {digits},
         .popup = {{0, 2}, {0, 5}},
         .insert = false,
         .edit = {{0, 3}, {0, 4}},
         .removed = true},
        {.name = "erase from an empty popup keeps it and says so",
         .lines = {digits},
         .popup = {{0, 4}, {0, 4}},
         .insert = false,
         .edit = {{0, 4}, {0, 6}},
         .moved_to = {{0, 4}, {0, 4}},
         .changed = true},
        {.name = "erase up to an empty popup moves it",
         .lines = {digits},
         .popup = {{0, 4}, {0, 4}},
         .insert = false,
         .edit = {{0, 2}, {0, 4}},
         .moved_to = {{0, 2}, {0, 2}},
         .changed = true},
        {.name = "erase of lines above moves it up",
         .lines = {L"a", L"b", L"c", L"def"},
         .popup = {{3, 1}, {3, 2}},
         .insert = false,
         .edit = {{0, 1}, {2, 1}},
         .moved_to = {{1, 1}, {1, 2}},
         .changed = true},
        {.name = "erase ending on its line joins it to the start line",
         .lines = {L"abc", L"defgh"},
         .popup = {{1, 3}, {1, 5}},
         .insert = false,
         .edit = {{0, 1}, {1, 2}},
         .moved_to = {{0, 2}, {0, 4}},
         .changed = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log and document for each case. The log comes first because a popup that
        // survives the case is destroyed with the document and still writes to it.
        std::vector<std::string> log;
        text_document doc;
        std::wstring text;
        // Puts a line break between lines but none before the first, so the text has exactly as
        // many lines as the case lists.
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            text += (i ? L"\n" : L"") + c.lines[i];
        load(doc, text);
        doc.add_popup(std::make_unique<probe_popup>(c.popup, log, "p"));
        // The cast is valid because the one popup added in each case is a probe_popup. The handler
        // may read its name since the signal fires before the popup is destroyed.
        doc.popup_removed.connect(
            [&](text_popup* p) { log.push_back("removed " + static_cast<probe_popup*>(p)->name); });
        doc.popup_changed.connect([&](text_popup* p) { log.push_back("changed " + str(p->range)); });

        // Edits the model directly, without the controller, which shows that popups follow any
        // change of the text and not just typing.
        if (c.insert)
            doc.model.insert(c.edit.start, utf::to_utf16(c.text));
        else
            doc.model.erase(c.edit);

        if (c.removed) {
            EXPECT_TRUE(doc.popups().empty());
            EXPECT_EQ(log, (std::vector<std::string>{"removed p", "destroyed p"}));
        } else {
            ASSERT_EQ(doc.popups().size(), 1u);
            EXPECT_EQ(doc.popups().front()->range, c.moved_to);
            // Comparing the whole log also proves that a popup which moves is announced exactly
            // once, and one that is left alone not at all.
            EXPECT_EQ(log,
                      c.changed ? std::vector<std::string>{"changed " + str(c.moved_to)} : std::vector<std::string>{});
        }
    }
}

// Overwrite typing replaces characters in place; popups take it as the erase
// and the insertion it stands for.
TEST(text_document, popups_follow_characters_replaced_in_place)
{
    struct replace_case {
        const char* name;
        tmvc::range popup;
        tmvc::position caret;
        bool removed;
        tmvc::range moved_to;
        // The popup_changed entries expected in order; one replaced character can produce two of
        // them, or none.
        std::vector<std::string> changes;
    };
    // With the caret at (0, 1), the erase of (0, 1)-(0, 2) pulls the popup from columns 2-5 to 1-4
    // and the insertion at column 1 pushes it back, hence two signals for no net move. For the
    // empty popup at (0, 4) the erase announces it unmoved and the insertion leaves it silently,
    // hence one.
    const std::vector<replace_case> cases = {
        {.name = "inside removes it", .popup = {{0, 2}, {0, 5}}, .caret = {0, 3}, .removed = true},
        {.name = "its first character removes it", .popup = {{0, 2}, {0, 5}}, .caret = {0, 2}, .removed = true},
        {.name = "its last character removes it", .popup = {{0, 2}, {0, 5}}, .caret = {0, 4}, .removed = true},
        {.name = "just after it leaves it", .popup = {{0, 2}, {0, 5}}, .caret = {0, 5}, .moved_to = {{0, 2}, {0, 5}}},
        {.name = "just before it moves it back in place",
         .popup = {{0, 2}, {0, 5}},
         .caret = {0, 1},
         .moved_to = {{0, 2}, {0, 5}},
         .changes = {"changed (0, 1)-(0, 4)", "changed (0, 2)-(0, 5)"}},
        {.name = "at an empty popup leaves it before the new character",
         .popup = {{0, 4}, {0, 4}},
         .caret = {0, 4},
         .moved_to = {{0, 4}, {0, 4}},
         .changes = {"changed (0, 4)-(0, 4)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> log;
        text_document doc;
        load(doc, L"0123456789");
        doc.add_popup(std::make_unique<probe_popup>(c.popup, log, "p"));
        doc.popup_removed.connect(
            [&](text_popup* p) { log.push_back("removed " + static_cast<probe_popup*>(p)->name); });
        doc.popup_changed.connect([&](text_popup* p) { log.push_back("changed " + str(p->range)); });

        // Both ends are the same, so nothing is selected and typing replaces the one character
        // after the caret rather than a selection.
        doc.selection.set_selection(c.caret, c.caret);
        doc.controller.overwrite = true;
        doc.controller.type_character(L'x');

        if (c.removed) {
            EXPECT_TRUE(doc.popups().empty());
            EXPECT_EQ(log, (std::vector<std::string>{"removed p", "destroyed p"}));
        } else {
            ASSERT_EQ(doc.popups().size(), 1u);
            EXPECT_EQ(doc.popups().front()->range, c.moved_to);
            EXPECT_EQ(log, c.changes);
        }
    }
}

TEST(text_document, several_popups_are_handled_in_list_order)
{
    std::vector<std::string> log;
    text_document doc;
    load(doc, L"0123456789");
    doc.add_popup(std::make_unique<probe_popup>(range{{0, 6}, {0, 8}}, log, "after"));
    doc.add_popup(std::make_unique<probe_popup>(range{{0, 1}, {0, 4}}, log, "across"));
    doc.add_popup(std::make_unique<probe_popup>(range{{0, 0}, {0, 1}}, log, "before"));
    doc.add_popup(std::make_unique<probe_popup>(range{{0, 2}, {0, 3}}, log, "inside"));
    doc.add_popup(std::make_unique<probe_popup>(range{{0, 5}, {0, 5}}, log, "empty"));
    doc.popup_removed.connect(
        [&](text_popup* p) { log.push_back("removed " + static_cast<probe_popup*>(p)->name + " " + str(p->range)); });
    doc.popup_changed.connect(
        [&](text_popup* p) { log.push_back("changed " + static_cast<probe_popup*>(p)->name + " " + str(p->range)); });

    // Goes through the controller, unlike the direct edits above, so that the step can be undone
    // further down.
    doc.controller.erase({{0, 2}, {0, 5}});
    // Removals come first, in list order, then the moves, again in list order: "after" was added
    // first but is reported behind both removed popups. It loses three columns, from 6-8 to 3-5.
    // The empty popup sits at the end of the erased range and falls back to its start, (0, 2).
    // "before" ends at column 1, ahead of the erase, and gets no entry.
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "removed across (0, 1)-(0, 4)",
                  "destroyed across",
                  "removed inside (0, 2)-(0, 3)",
                  "destroyed inside",
                  "changed after (0, 3)-(0, 5)",
                  "changed empty (0, 2)-(0, 2)",
              }));
    ASSERT_EQ(doc.popups().size(), 3u);

    // Undo brings the text back; the popups it removed stay gone, and the
    // empty one stays before the text put back at its place.
    log.clear();
    doc.controller.undo();
    EXPECT_EQ(doc.get_text(), L"0123456789");
    // Putting back three characters at (0, 2) moves "after" from 3-5 to 6-8. The empty popup does
    // not return to its old column 5, since an insertion at an empty popup leaves it where it is,
    // and it is not announced.
    EXPECT_EQ(log, (std::vector<std::string>{"changed after (0, 6)-(0, 8)"}));
    EXPECT_EQ(doc.popups().back()->range, (range{{0, 2}, {0, 2}}));
}

TEST(text_document, set_text_removes_popups_then_replaces_the_text)
{
    std::vector<std::string> log;
    text_document doc;
    load(doc, L"old text");
    // Makes the document modified and gives it an undo step before the handlers are connected, so
    // set_text has both a state to keep and a history to drop.
    doc.controller.type_character(L'!');
    doc.selection.set_selection({0, 1}, {0, 3});
    doc.add_popup(std::make_unique<probe_popup>(range{{0, 0}, {0, 3}}, log, "a"));
    doc.add_popup(std::make_unique<probe_popup>(range{{0, 4}, {0, 8}}, log, "b"));
    doc.popup_removed.connect([&](text_popup* p) { log.push_back("removed " + static_cast<probe_popup*>(p)->name); });
    doc.model.erased.connect([&](const range& r) { log.push_back("erased " + str(r)); });
    doc.model.inserted.connect([&](const range& r) { log.push_back("inserted " + str(r)); });
    doc.modified_changed.connect([&](bool m) { log.push_back("modified " + std::to_string(m)); });

    doc.set_text(L"new\ntext");
    // Both popups are gone before the text is touched, so no popup_changed appears. The erased
    // range ends at column 9 because the typed "!" came on top of the eight loaded characters.
    EXPECT_EQ(log,
              (std::vector<std::string>{
                  "removed a",
                  "destroyed a",
                  "removed b",
                  "destroyed b",
                  "erased (0, 0)-(0, 9)",
                  "inserted (0, 0)-(1, 4)",
              }));
    EXPECT_EQ(doc.get_text(), L"new\ntext");
    EXPECT_EQ(doc.selection.caret(), (position{0, 0}));
    EXPECT_EQ(doc.selection.anchor(), (position{0, 0}));
    EXPECT_FALSE(doc.has_selection());
    EXPECT_TRUE(doc.is_modified()) << "it was modified before";
    EXPECT_FALSE(doc.history.can_undo()) << "the old text's steps are gone";
    // With an empty history this must do nothing; the old text does not come back.
    doc.controller.undo();
    EXPECT_EQ(doc.get_text(), L"new\ntext");

    // A saved document stays saved.
    log.clear();
    doc.set_modified(false);
    doc.set_text(L"");
    EXPECT_FALSE(doc.is_modified());
    // The first entry comes from set_modified(false). Setting an empty text erases the old one and
    // emits no inserted signal, as there is nothing to insert.
    EXPECT_EQ(log, (std::vector<std::string>{"modified 0", "erased (0, 0)-(1, 4)"}));
    EXPECT_EQ(doc.get_text(), L"");
}

TEST(text_document, modified_state_follows_the_saved_level)
{
    text_document doc;
    std::vector<bool> changes;
    doc.modified_changed.connect([&](bool m) { changes.push_back(m); });

    doc.set_modified(false);
    // With no edit made, neither call emits modified_changed.
    doc.set_modified(true);
    EXPECT_TRUE(changes.empty());

    doc.controller.type_character(L'a');
    doc.controller.type_character(L'b');
    doc.set_modified(false);
    // The two typed characters give one true between them, as the second finds the document
    // already modified; marking it saved gives the false.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
    doc.set_modified(false);
    EXPECT_EQ(changes.size(), 2u) << "saving a saved document emits nothing";

    // The save point lies after two steps. Undo goes to step 1 and emits true, the next undo to
    // step 0 emits nothing, and of the two redos only the one that reaches step 2 emits false.
    changes.clear();
    doc.controller.undo(); // before the save point
    EXPECT_TRUE(doc.is_modified());
    doc.controller.undo(); // further back
    EXPECT_TRUE(doc.is_modified());
    doc.controller.redo();
    doc.controller.redo(); // at the save point again
    EXPECT_FALSE(doc.is_modified());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    changes.clear();
    doc.controller.undo();
    // The history is again two steps long, but with "ac" instead of the saved "ab". Counting steps
    // alone would take this for the save point; the single true expected below shows that no
    // return to saved is reported.
    doc.controller.type_character(L'c'); // the save point is in the discarded redo list
    doc.controller.undo();
    doc.controller.undo();
    doc.controller.redo();
    EXPECT_TRUE(doc.is_modified());
    EXPECT_EQ(changes, (std::vector<bool>{true}));
}

TEST(text_document, a_direct_change_marks_a_saved_document_modified)
{
    text_document doc;
    load(doc, L"abc");
    // The text is now "xabc", saved with one undo step on record: the insertion of the "x" that
    // the direct erase below takes out.
    doc.controller.type_character(L'x');
    doc.set_modified(false);
    std::vector<bool> changes;
    doc.modified_changed.connect([&](bool m) { changes.push_back(m); });

    doc.model.erase({{0, 0}, {0, 1}}); // e.g. the agent's delete_text
    EXPECT_TRUE(doc.is_modified());
    EXPECT_EQ(changes, std::vector<bool>{true});
    doc.controller.undo(); // nothing left that would fit the text
    EXPECT_EQ(doc.get_text(), L"abc");
    EXPECT_TRUE(doc.is_modified());
}

// A text action replaces the selection as one undo step and lays a
// modification popup over the answer. Should the old text come back as a
// direct change of the model, which takes back nothing the history knows of,
// Undo and redo afterwards must not touch the wrong text or leave the document.
TEST(text_document, undo_after_a_rejected_text_action_keeps_the_text_sane)
{
    text_document doc;
    load(doc, L"Say hello world.\nSecond line");
    // Selects "hello world": eleven characters, columns 4 to 15 of the first line.
    doc.selection.set_selection({0, 4}, {0, 15});
    const range selected = doc.get_selection();
    const std::wstring old_text = utf::from_utf16(doc.model.text_of_range(selected));
    const std::wstring answer = L"good morning to the whole wide world";
    range new_range;
    {
        // Both edits share one transaction, and the block ends it before the history is examined,
        // so erase and insertion count as a single entry in the undo list. The range returned by
        // the insertion, (0, 4)-(0, 40), is where the popup goes.
        tmvc::edit_transaction t(doc.model, doc.history);
        t.erase(selected);
        new_range = t.insert(selected.start, utf::to_utf16(answer));
    }
    doc.add_popup(std::make_unique<text_modification>(new_range, old_text, answer));
    ASSERT_EQ(doc.get_text(), L"Say good morning to the whole wide world.\nSecond line");
    ASSERT_EQ(doc.history.undo_list().size(), 1u);

    // The old text put back directly.
    const auto* popup = static_cast<const text_modification*>(doc.popups().front().get());
    // Range and old text are copied first because remove_popup hands back ownership and the result
    // is dropped at once, which destroys the popup and leaves the pointer dangling.
    const range r = popup->range;
    const text_modification::units restore = popup->old_text;
    doc.remove_popup(popup);
    doc.model.erase(r);
    doc.model.insert(r.start, restore.data(), restore.data() + restore.size());
    ASSERT_EQ(doc.get_text(), L"Say hello world.\nSecond line");

    // The recorded step speaks of columns 4 to 40, but the first line is back to 16 characters.
    // Undo and the redo after it are expected to leave the text as it is.
    doc.controller.undo();
    EXPECT_EQ(doc.get_text(), L"Say hello world.\nSecond line");
    doc.controller.redo();
    EXPECT_EQ(doc.get_text(), L"Say hello world.\nSecond line");
    EXPECT_TRUE(doc.is_modified());
    // Neither end of the selection may be left at a column that existed only in the longer answer.
    EXPECT_TRUE(doc.model.contains(doc.selection.caret()));
    EXPECT_TRUE(doc.model.contains(doc.selection.anchor()));
}

TEST(text_document, a_loaded_text_takes_new_lines_in_the_room_of_its_line_list)
{
    // A loaded text's first new lines do not move every line of it to a
    // longer list: the list keeps the room it was loaded with.
    std::string bytes;
    // Each of the 20000 lines ends with a line break, so an empty last line follows and the
    // document has 20001 lines.
    for (int i = 0; i < 20000; ++i)
        bytes += "line " + std::to_string(i) + "\n";
    auto lines = lines_from_utf8(bytes);
    ASSERT_TRUE(lines);
    text_document doc;
    // The list is moved in, not copied, since a copied vector need not keep the spare capacity of
    // its source.
    doc.set_text(std::move(*lines));
    const std::size_t size = doc.model.lines().size();
    const std::size_t capacity = doc.model.lines().capacity();
    ASSERT_EQ(size, 20001u);
    // A quarter of 20001 is 5000, so room for at least 25001 lines is expected.
    EXPECT_GE(capacity, size + size / 4);
    for (std::size_t i = 0; i < size / 4; ++i) {
        doc.controller.select({size - 3, 2}, {size - 3, 2});
        doc.controller.new_line();
    }
    EXPECT_EQ(doc.model.lines().size(), size + size / 4);
    // A vector that had outgrown its room would have reallocated with a larger capacity, so an
    // unchanged value means the 5000 new lines fitted.
    EXPECT_EQ(doc.model.lines().capacity(), capacity);
}

TEST(text_document, add_and_remove_popups)
{
    text_document doc;
    load(doc, L"abc");
    std::vector<std::string> log;
    doc.popup_added.connect([&](text_popup* p) { log.push_back("added " + str(p->range)); });
    doc.popup_removed.connect([&](text_popup* p) { log.push_back("removed " + str(p->range)); });

    doc.add_popup(std::make_unique<text_modification>(range{{0, 2}, {0, 9}}, L"", L"c"));
    doc.add_popup(std::make_unique<text_modification>(range{{0, 1}, {0, 0}}, L"", L"a"));
    // The text has three characters, so an end at column 9 is cut to 3, and the reversed range (0,
    // 1)-(0, 0) is turned round. The signal already carries the corrected range.
    EXPECT_EQ(log, (std::vector<std::string>{"added (0, 2)-(0, 3)", "added (0, 0)-(0, 1)"}))
        << "ranges are normalised and kept inside the text";

    const text_popup* first = doc.popups().front().get();
    // Removal returns ownership to the caller. Holding it in a variable keeps the popup alive, so
    // the pointer can be used again for the second removal, which finds nothing and returns null.
    std::unique_ptr<text_popup> taken = doc.remove_popup(first);
    EXPECT_EQ(taken.get(), first);
    EXPECT_EQ(doc.popups().size(), 1u);
    EXPECT_EQ(doc.remove_popup(first), nullptr) << "no longer held";
    EXPECT_EQ(log.back(), "removed (0, 2)-(0, 3)");
}

TEST(text_document, selection_getters)
{
    text_document doc;
    load(doc, L"abc");
    doc.selection.set_selection({0, 2}, {0, 2});
    EXPECT_FALSE(doc.has_selection());
    EXPECT_EQ(doc.get_selection(), (range{{0, 2}, {0, 2}}));
    // The two ends are given in reverse; get_selection still returns them in text order, so
    // callers can use the result as a range without sorting it.
    doc.selection.set_selection({0, 3}, {0, 1});
    EXPECT_TRUE(doc.has_selection());
    EXPECT_EQ(doc.get_selection(), (range{{0, 1}, {0, 3}}));
}

TEST(text_document, a_text_action_cancels_its_request_when_dropped)
{
    std::vector<std::string> log;
    // Both operations are declared before the document, so they are still there when a popup it
    // owns lets go of its handle.
    fake_operation first(log, "first");
    fake_operation second(log, "second");
    text_document doc;
    load(doc, L"some text here");

    auto action = std::make_unique<text_action>(range{{0, 5}, {0, 9}});
    text_action* raw = action.get();
    raw->set_operation(text_action::operation_handle(&first));
    // Passes the action its own handle. Replacing the handle normally cancels the old request, so
    // this case must be told apart, or the request would cancel itself.
    raw->set_operation(std::move(raw->operation));
    EXPECT_TRUE(log.empty()) << "its own handle changes nothing";
    text_action::operation_handle handle(&second);
    raw->set_operation(std::move(handle));
    EXPECT_FALSE(handle);
    // Taking the second handle cancels the first request before releasing it, and the passed
    // handle is left empty, so the request has a single owner.
    EXPECT_EQ(log, (std::vector<std::string>{"cancel first", "release first"}));
    doc.add_popup(std::move(action));

    log.clear();
    doc.selection.set_selection({0, 0}, {0, 0});
    doc.controller.type_character(L'x'); // before it: the popup moves
    EXPECT_TRUE(log.empty());
    // The raw pointer is still good because only ownership moved into the document. It must not be
    // used after the next edit, which destroys the action.
    EXPECT_EQ(raw->range, (range{{0, 6}, {0, 10}}));

    doc.selection.set_selection({0, 7}, {0, 7});
    // Column 7 lies strictly inside the popup, now at columns 6-10, so the insertion removes it,
    // and destroying it cancels the request without any explicit call.
    doc.controller.type_character(L'y'); // inside it: the popup goes, the request is cancelled
    EXPECT_TRUE(doc.popups().empty());
    EXPECT_EQ(log, (std::vector<std::string>{"cancel second", "release second"}));
}

TEST(text_document, destruction_destroys_popups_without_announcing_them)
{
    std::vector<std::string> log;
    fake_operation op(log, "op");
    {
        text_document doc;
        load(doc, L"abc");
        auto action = std::make_unique<text_action>(range{{0, 0}, {0, 3}});
        action->set_operation(text_action::operation_handle(&op));
        doc.add_popup(std::move(action));
        doc.add_popup(std::make_unique<probe_popup>(range{{0, 1}, {0, 2}}, log, "p"));
        // Connected just to prove that it stays silent: the expected log has no "removed" entry,
        // so handlers are not called with popups of a document that is going away.
        doc.popup_removed.connect([&](text_popup*) { log.push_back("removed"); });
    }
    // The request is still cancelled before it is released, and the popups go in the order they
    // were added. The inner block has ended the document by now, while log and operation are still
    // alive.
    EXPECT_EQ(log, (std::vector<std::string>{"cancel op", "release op", "destroyed p"}));
}

} // namespace
} // namespace quobit::text
