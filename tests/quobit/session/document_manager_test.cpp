/*
 * Drives the document manager against a storage and dialogs that the test answers by hand, so an
 * answer can come at once, late, out of order or after the manager is destroyed. A test builds the
 * list and the manager, gives a command, and answers the storage call that resulted by its index.
 * The events and dialogs note themselves in one log, which shows their order as well. Taking the
 * log also empties it, so a test takes it once after its preparations to drop what those caused.
 */
#include "manager_fixture.h"

#include "quobit/session/download_file_name.h"
#include "quobit/session/settings_owed_call_store.h"
#include "utf/utf8.h"

#include "support/repeated_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

using session_test::log_type;
using item_result = quobit::async::async_result<quobit::cloud_document_list_item*>;
// The first initializer is the error and the second the value: {{}, true} is a success, and
// {L"Service unavailable", std::nullopt} a failure.
template <class T>
using result = quobit::async::async_result<T>;

std::vector<std::byte> bytes(const std::string& text)
{
    std::vector<std::byte> out;
    for (char c : text)
        out.push_back(static_cast<std::byte>(c));
    return out;
}

class document_manager_test : public session_test::manager_fixture {
protected:
    // The storage's last call, which the test answers.
    std::size_t last_call() const { return storage.calls().size() - 1; }

    quobit::document_storage_item stored(const std::wstring& id, const std::wstring& name) const
    {
        return {id, name, 2, ""};
    }

    // Deletes the item through the list, as another window of the program might.
    void delete_through_list(std::size_t index)
    {
        // The call returns a handle that would be destroyed at the end of this statement.
        // Releasing it leaves the deletion pending, to be answered on the next line.
        list->delete_document(item(index), {}).release();
        storage.answer(last_call(), result<bool>{{}, true});
    }
};

TEST_F(document_manager_test, the_first_item_is_selected_when_the_manager_is_built)
{
    make_manager({L"Notes", L"Plans"});
    EXPECT_EQ(manager->get_selected_cloud_document(), item(0));
}

// Two items are added but the log has one event: an addition selects its item only while nothing
// is selected, so the second one leaves the first in place.
TEST_F(document_manager_test, over_an_empty_list_the_first_item_added_later_becomes_selected)
{
    make_manager({});
    EXPECT_EQ(manager->get_selected_cloud_document(), nullptr);

    list->create(L"First", {}, {}).release();
    storage.answer(last_call(), result<quobit::document_storage_item>{{}, stored(L"7", L"First")});
    list->create(L"Second", {}, {}).release();
    storage.answer(last_call(), result<quobit::document_storage_item>{{}, stored(L"8", L"Second")});

    EXPECT_EQ(take_log(), (log_type{L"cloud_selected First"}));
    EXPECT_EQ(manager->get_selected_cloud_document(), item(0));
}

TEST_F(document_manager_test, removing_an_item_moves_the_selection_to_the_first_other_item)
{
    struct row {
        std::vector<std::wstring> names;
        std::size_t selected;
        std::size_t removed;
        log_type expected;
    };
    // The selection goes to the first item that is left, not to a neighbour: removing the selected
    // C from A, B, C selects A and not B. Removing the only item leaves none selected, and
    // removing an item that was not selected emits nothing.
    const std::vector<row> rows{
        {{L"A", L"B", L"C"}, 0, 0, {L"cloud_selected B"}},
        {{L"A", L"B", L"C"}, 1, 1, {L"cloud_selected A"}},
        {{L"A", L"B", L"C"}, 2, 2, {L"cloud_selected A"}},
        {{L"A"}, 0, 0, {L"cloud_selected (none)"}},
        {{L"A", L"B", L"C"}, 0, 2, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(::testing::PrintToString(r.selected) + " removed " + ::testing::PrintToString(r.removed));
        manager.reset();
        make_manager(r.names);
        manager->set_selected_cloud_document(item(r.selected));
        // The name is copied before the deletion, so that the check does not depend on a list
        // index that may have shifted. It is used only in the row where the selected item stays.
        const std::wstring kept = item(r.selected == r.removed ? 0 : r.selected)->name;
        take_log();
        delete_through_list(r.removed);
        EXPECT_EQ(take_log(), r.expected);
        if (r.expected.empty()) {
            EXPECT_EQ(manager->get_selected_cloud_document()->name, kept);
        }
    }
}

// Three calls give two events, because the manager has already selected the first item when it is
// built and the first call changes nothing.
TEST_F(document_manager_test, setting_the_selected_cloud_document_again_emits_nothing)
{
    make_manager({L"A", L"B"});
    manager->set_selected_cloud_document(item(0));
    manager->set_selected_cloud_document(item(1));
    manager->set_selected_cloud_document(nullptr);
    EXPECT_EQ(take_log(), (log_type{L"cloud_selected B", L"cloud_selected (none)"}));
}

// The order matters to a dialog that looks at the selection from its callback: the new item must
// already be selected there. The callback checks this itself, and the log confirms it with
// "cloud_selected Fresh" before "dialog Fresh".
TEST_F(document_manager_test, a_new_document_is_selected_before_the_dialog_hears_of_it)
{
    make_manager({L"A"});
    manager->new_cloud_document();
    EXPECT_EQ(ui.new_dialog_manager, manager.get());

    std::vector<item_result> results;
    auto handle = manager->create_new_cloud_document(L"Fresh", [&](const item_result& r) {
        note(L"dialog " + (r.value ? (*r.value)->name : r.error));
        EXPECT_EQ(manager->get_selected_cloud_document(), r.value.value_or(nullptr));
        results.push_back(r);
    });
    EXPECT_EQ(storage.calls().back().operation, "create");
    EXPECT_TRUE(storage.calls().back().content.empty());
    storage.answer(last_call(), result<quobit::document_storage_item>{{}, stored(L"9", L"Fresh")});

    EXPECT_EQ(take_log(), (log_type{L"new_dialog", L"cloud_selected Fresh", L"dialog Fresh"}));
    ASSERT_EQ(results.size(), 1u);
}

TEST_F(document_manager_test, a_failed_new_document_reaches_the_dialog_and_keeps_the_selection)
{
    make_manager({L"A"});
    auto handle = manager->create_new_cloud_document(
        L"Fresh", [&](const item_result& r) { note(L"dialog " + (r.value ? (*r.value)->name : r.error)); });
    storage.fail(last_call(), L"Quota exceeded");
    EXPECT_EQ(take_log(), (log_type{L"dialog Quota exceeded"}));
    EXPECT_EQ(manager->get_selected_cloud_document(), item(0));
}

// The callback belongs to the caller, who still holds the handle, so the end of the manager must
// not swallow the answer. The log has the dialog's note alone, since there is no manager left to
// select the new item.
TEST_F(document_manager_test, a_new_document_created_after_the_manager_is_gone_still_reaches_the_dialog)
{
    make_manager({L"A"});
    auto handle = manager->create_new_cloud_document(
        L"Fresh", [&](const item_result& r) { note(L"dialog " + (r.value ? (*r.value)->name : r.error)); });
    manager.reset();
    take_log();
    storage.answer(last_call(), result<quobit::document_storage_item>{{}, stored(L"9", L"Fresh")});
    EXPECT_EQ(take_log(), (log_type{L"dialog Fresh"}));
}

TEST_F(document_manager_test, an_uploaded_file_becomes_the_selected_cloud_document)
{
    // With the answer set beforehand, the file arrives while upload_cloud_document() is still
    // running; otherwise the question stays open until answer_open_file(). The answer of the
    // previous round is reset first, or the second round would be answered at once too.
    for (const bool at_once : {true, false}) {
        SCOPED_TRACE(at_once ? "file chosen at once" : "file chosen later");
        manager.reset();
        ui.open_file.reset();
        make_manager({L"A"});
        if (at_once)
            ui.open_file = {L"notes.txt", bytes("hello")};
        manager->upload_cloud_document();
        if (!at_once)
            ui.answer_open_file(L"notes.txt", bytes("hello"));
        const auto& call = storage.calls().back();
        EXPECT_EQ(call.operation, "create");
        EXPECT_EQ(call.name, L"notes.txt");
        EXPECT_EQ(call.content, bytes("hello"));
        storage.answer(last_call(), result<quobit::document_storage_item>{{}, stored(L"9", L"notes.txt")});
        EXPECT_EQ(take_log(), (log_type{L"open_file", L"cloud_selected notes.txt"}));
    }
}

TEST_F(document_manager_test, a_failed_upload_is_shown_and_keeps_the_selection)
{
    make_manager({L"A"});
    ui.open_file = {L"notes.txt", bytes("hello")};
    manager->upload_cloud_document();
    storage.fail(last_call(), L"Too large");
    EXPECT_EQ(take_log(), (log_type{L"open_file", L"create_error Too large"}));
    EXPECT_EQ(manager->get_selected_cloud_document(), item(0));
}

TEST_F(document_manager_test, a_second_upload_cancels_the_first)
{
    make_manager({L"A"});
    ui.open_file = {L"one.txt", bytes("1")};
    manager->upload_cloud_document();
    // The index is kept because the second upload adds a call of its own, after which last_call()
    // no longer means this one.
    const std::size_t first = last_call();
    ui.open_file = {L"two.txt", bytes("2")};
    manager->upload_cloud_document();
    storage.fail(first, L"late"); // its completion never runs: no error is shown
    EXPECT_TRUE(storage.answer(last_call(), result<quobit::document_storage_item>{{}, stored(L"9", L"two.txt")}));
    EXPECT_EQ(take_log(), (log_type{L"open_file", L"open_file", L"cloud_selected two.txt"}));
}

// The open file question outlives the manager that asked it, so its callback must notice that the
// manager is gone and start no storage call.
TEST_F(document_manager_test, a_file_chosen_after_the_manager_is_gone_uploads_nothing)
{
    make_manager({L"A"});
    manager->upload_cloud_document();
    const std::size_t calls = storage.calls().size();
    manager.reset();
    EXPECT_TRUE(ui.answer_open_file(L"late.txt", bytes("x")));
    EXPECT_EQ(storage.calls().size(), calls);
}

TEST_F(document_manager_test, a_download_proposes_the_name_of_the_item_when_it_was_started)
{
    make_manager({L"Report"});
    manager->download_cloud_document(item(0));
    // The rename falls between the request and its answer. The dialog still proposes "Report", so
    // the name has to be taken when the download starts.
    item(0)->name = L"Renamed";
    storage.answer(last_call(), result<std::vector<std::byte>>{{}, bytes("text")});
    EXPECT_EQ(take_log(), (log_type{L"save_file Report"}));
    ASSERT_EQ(ui.saved_files.size(), 1u);
    EXPECT_EQ(ui.saved_files[0].second, bytes("text"));
}

TEST_F(document_manager_test, a_download_never_proposes_a_path)
{
    make_manager({L"../../.ssh/authorized_keys"});
    manager->download_cloud_document(item(0));
    storage.answer(last_call(), result<std::vector<std::byte>>{{}, bytes("")});
    // Only the slashes are dropped and the dots stay: "..", "..", ".ssh" and "authorized_keys" run
    // together into one name with five dots at its start.
    EXPECT_EQ(take_log(), (log_type{L"save_file .....sshauthorized_keys"}));
}

TEST_F(document_manager_test, download_file_names_lose_separators_and_control_characters)
{
    // The fallback is chosen after the characters are removed: "/..\\" is first reduced to ".."
    // and then replaced, like an empty name or a single dot. Three dots are an ordinary name and
    // stay. The literal with \x7f is split because a hexadecimal escape would take the "de" of
    // "del" as further digits.
    const std::vector<std::pair<std::wstring, std::wstring>> rows{
        {L"Report 2024.txt", L"Report 2024.txt"},
        {L"a/b\\c", L"abc"},
        {L"tab\there\nnew\x7f"
         L"del\x85"
         L"nel",
         L"tabherenewdelnel"},
        {L"", L"document"},
        {L".", L"document"},
        {L"..", L"document"},
        {L"/..\\", L"document"},
        {L"\x01\x1f", L"document"},
        {L"...", L"..."},
        {L"\xd83d\xde00 smile", L"\xd83d\xde00 smile"},
        {L"Caf\xe9", L"Caf\xe9"},
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(quobit::download_file_name(name), expected) << ::testing::PrintToString(name);
}

// File systems take names of at most 255 bytes; the download dialog would
// otherwise be handed a name that no file can have.
TEST_F(document_manager_test, long_download_file_names_are_cut_to_255_bytes_keeping_the_extension)
{
    const std::wstring e_acute = L"\xe9"; // two bytes of UTF-8
    const std::wstring euro = L"\x20ac"; // three
    const std::wstring smile = L"\xd83d\xde00"; // four, two units
    struct cut_case {
        const char* name;
        std::wstring in;
        std::wstring out;
    };
    // The limit counts bytes of UTF-8 and includes the extension. With ".md", 126 two-byte
    // characters make 252 + 3 = 255. With ".txt", 83 three-byte characters make 249 + 4 = 253, and
    // one more would make 256; 62 pairs make 248 + 4 = 252. In the last case, cutting before
    // removing the 200 slashes would leave only 55 letters.
    const std::vector<cut_case> cases{
        {"255 bytes stay", std::wstring(251, L'a') + L".txt", std::wstring(251, L'a') + L".txt"},
        {"256 bytes lose one before the extension", std::wstring(252, L'a') + L".txt",
         std::wstring(251, L'a') + L".txt"},
        {"no extension", std::wstring(300, L'a'), std::wstring(255, L'a')},
        {"two-byte characters are not split", support::repeated(e_acute, 200) + L".md",
         support::repeated(e_acute, 126) + L".md"},
        {"three-byte characters are not split", support::repeated(euro, 100) + L".txt",
         support::repeated(euro, 83) + L".txt"},
        {"surrogate pairs are not split", support::repeated(smile, 100) + L".txt",
         support::repeated(smile, 62) + L".txt"},
        {"an extension with characters of its own", std::wstring(300, L'a') + L"." + support::repeated(euro, 3),
         std::wstring(245, L'a') + L"." + support::repeated(euro, 3)},
        {"an extension that leaves no room is cut too", L"a." + std::wstring(300, L'b'),
         L"a." + std::wstring(253, L'b')},
        {"a dot at the start is no extension", L"." + std::wstring(300, L'b'), L"." + std::wstring(254, L'b')},
        {"separators go first", std::wstring(200, L'/') + std::wstring(255, L'a'), std::wstring(255, L'a')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring got = quobit::download_file_name(c.in);
        EXPECT_EQ(got, c.out);
        // The conversion gives no value for half a surrogate pair, so it shows a split character,
        // and its size checks the byte limit independently of the expected name.
        const std::optional<std::string> utf8 = utf::to_utf8(got);
        ASSERT_TRUE(utf8) << "a character was split";
        EXPECT_LE(utf8->size(), 255u);
    }
}

TEST_F(document_manager_test, a_failed_download_is_shown_and_offers_no_file)
{
    make_manager({L"Report"});
    manager->download_cloud_document(item(0));
    storage.fail(last_call(), L"Document not found");
    EXPECT_EQ(take_log(), (log_type{L"load_error Document not found"}));
    EXPECT_TRUE(ui.saved_files.empty());
}

TEST_F(document_manager_test, rename_opens_the_dialog_for_the_selected_item_or_none)
{
    make_manager({L"Report"});
    manager->rename_cloud_document();
    EXPECT_EQ(ui.rename_item, item(0));
    manager->set_selected_cloud_document(nullptr);
    take_log();
    manager->rename_cloud_document();
    EXPECT_EQ(take_log(), (log_type{L"rename_dialog (none)"}));
}

TEST_F(document_manager_test, remove_deletes_only_after_a_yes)
{
    for (const bool at_once : {true, false}) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(at_once ? "at once" : "later") + (yes ? " yes" : " no"));
            manager.reset();
            ui.remove_answer.reset();
            make_manager({L"A", L"B"});
            if (at_once)
                ui.remove_answer = yes;
            // Counted before the command, so that after a no the unchanged number shows that the
            // storage was never asked, whether the answer came at once or later.
            const std::size_t calls = storage.calls().size();
            manager->remove_cloud_document(item(0));
            if (!at_once)
                ui.answer_remove(yes);
            if (!yes) {
                EXPECT_EQ(storage.calls().size(), calls);
                EXPECT_EQ(take_log(), (log_type{L"confirm_remove A"}));
                continue;
            }
            EXPECT_EQ(storage.calls().back().operation, "delete_document");
            EXPECT_EQ(storage.calls().back().id, L"1");
            storage.answer(last_call(), result<bool>{{}, true});
            EXPECT_EQ(take_log(), (log_type{L"confirm_remove A", L"cloud_selected B"}));
            EXPECT_EQ(list->get_items().size(), 1u);
        }
    }
}

// A deleted document's chat is gone with it, and so is what the chat owed
// the service; a deletion that failed leaves it, and other chats keep theirs.
TEST_F(document_manager_test, a_deleted_document_takes_what_its_chat_owed_along)
{
    make_manager({L"A", L"B", L"C"});
    item(0)->chat_id = "chat-A";
    item(1)->chat_id = "chat-B";
    item(2)->chat_id = "chat-C";
    for (const char* chat : {"chat-A", "chat-B", "chat-C"})
        quobit::settings_owed_call_store(settings, chat).save({{{"call-1", L"get_text", L"error: lost"}, false}});
    ui.remove_answer = true;

    manager->remove_cloud_document(item(0));
    storage.answer(last_call(), result<bool>{{}, true});
    // Once A is deleted, B has moved to index 0, so this removes B and not A again. Its deletion
    // fails, so B's owed call must stay; C was never touched and shows that only the deleted
    // document's chat is cleared.
    manager->remove_cloud_document(item(0));
    storage.answer(last_call(), result<bool>{L"Service unavailable", std::nullopt});

    EXPECT_TRUE(quobit::settings_owed_call_store(settings, "chat-A").load().empty());
    EXPECT_EQ(quobit::settings_owed_call_store(settings, "chat-B").load().size(), 1u);
    EXPECT_EQ(quobit::settings_owed_call_store(settings, "chat-C").load().size(), 1u);
}

TEST_F(document_manager_test, a_second_removal_leaves_the_first_document_out_of_the_list_once_deleted)
{
    make_manager({L"A", L"B", L"C"});
    ui.remove_answer = true;
    manager->remove_cloud_document(item(0));
    const std::size_t first = last_call();
    // A is still listed until its deletion is answered, so index 1 is B. B's answer comes first
    // and emits nothing, as B is not selected. A's answer then takes the selected item away, and C
    // is the only one left to select.
    manager->remove_cloud_document(item(1));
    // Both deletions reached the storage; the first one's answer comes last.
    storage.answer(last_call(), result<bool>{{}, true});
    storage.answer(first, result<bool>{{}, true});
    // No error for the first; the selection leaves the deleted A.
    EXPECT_EQ(take_log(), (log_type{L"confirm_remove A", L"confirm_remove B", L"cloud_selected C"}));
    ASSERT_EQ(list->get_items().size(), 1u) << "a deleted document is still listed";
    EXPECT_EQ(item(0)->name, L"C");
}

TEST_F(document_manager_test, a_failed_removal_is_shown_and_the_item_stays)
{
    make_manager({L"A"});
    ui.remove_answer = true;
    manager->remove_cloud_document(item(0));
    storage.fail(last_call(), L"Forbidden");
    EXPECT_EQ(take_log(), (log_type{L"confirm_remove A", L"remove_error Forbidden"}));
    EXPECT_EQ(list->get_items().size(), 1u);
}

// The question about A is still open when A leaves the list. Because C may now live at A's old
// address, comparing pointers would not show that the item is gone; a yes must not delete C in its
// place.
TEST_F(document_manager_test, a_removal_confirmed_after_its_item_left_the_list_does_nothing)
{
    make_manager({L"A", L"B"});
    manager->remove_cloud_document(item(0));
    delete_through_list(0);
    // A later item may take the freed address.
    list->create(L"C", {}, {}).release();
    storage.answer(last_call(), result<quobit::document_storage_item>{{}, stored(L"3", L"C")});
    const std::size_t calls = storage.calls().size();
    take_log();
    ui.answer_remove(true);
    EXPECT_EQ(storage.calls().size(), calls);
    EXPECT_TRUE(take_log().empty());
}

TEST_F(document_manager_test, a_removal_confirmed_after_the_manager_is_gone_does_nothing)
{
    make_manager({L"A"});
    manager->remove_cloud_document(item(0));
    manager.reset();
    const std::size_t calls = storage.calls().size();
    ui.answer_remove(true);
    EXPECT_EQ(storage.calls().size(), calls);
}

// All three commands are still unanswered when the manager goes. The loop starts at call 1,
// passing over the one from before the commands, and fails the rest; not one error dialog may
// follow.
TEST_F(document_manager_test, pending_commands_never_complete_after_the_manager_is_gone)
{
    make_manager({L"A", L"B"});
    ui.open_file = {L"up.txt", bytes("u")};
    ui.remove_answer = true;
    manager->upload_cloud_document();
    manager->download_cloud_document(item(0));
    manager->remove_cloud_document(item(1));
    manager.reset();
    take_log();
    // The storage may still finish a deletion or an upload for the list; the
    // manager hears of none of them.
    for (std::size_t i = 1; i < storage.calls().size(); ++i)
        storage.fail(i, L"late");
    EXPECT_TRUE(take_log().empty());
}

TEST_F(document_manager_test, the_selected_loaded_document_follows_a_loading_document)
{
    make_manager({});
    // The manager takes ownership through the factory, while the test keeps the plain pointer to
    // finish the load later. The factory may run only once, since a second call would wrap the
    // same object again.
    auto* first = new support::scripted_loadable_document(docs, L"a.txt", queue);
    manager->add_document([&] { return std::unique_ptr<quobit::document>(first); });
    EXPECT_EQ(manager->get_selected_loaded_document(), nullptr);
    take_log();
    first->finish(std::make_unique<support::scripted_file_document>(docs, "a.txt", L""));
    EXPECT_EQ(take_log(), (log_type{L"recent", L"loaded_changed a.txt"}));
    EXPECT_EQ(manager->get_selected_loaded_document(), first->get_loaded_document());

    auto* second = new support::scripted_loadable_document(docs, L"b.txt", queue);
    manager->add_document([&] { return std::unique_ptr<quobit::document>(second); });
    // The second document finishes loading while the first is selected, so it enters the recent
    // files but causes no "loaded_changed".
    manager->set_selected_document(first);
    take_log();
    second->finish(std::make_unique<support::scripted_file_document>(docs, "b.txt", L""));
    EXPECT_EQ(take_log(), (log_type{L"recent"}));
}

} // namespace
