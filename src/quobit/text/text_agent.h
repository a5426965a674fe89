#pragma once

#include "quobit/ai/agent.h"
#include "quobit/ai/tool_group.h"
#include "quobit/async/event_queue.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/edit_list.h"
#include "quobit/text/interactive_log.h"
#include "quobit/text/text_modification.h"
#include "quobit/text/turn_operation.h"

#include "tmvc/position.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace quobit::text {

class text_action;
class text_document;
class text_popup;

// The AI agent of one text document: the user's chat partner about it. The
// model reads and changes the document only through six tools, offered under
// the document access mode (none, read, write). Keeps the chat log, a busy
// state, the edit list of the current turn with one review popup per entry,
// and runs text actions on the selection.
//
// Any change of the text that does not come from the agent's own tools (the
// user typing, undo, a text action's replacement, a rejected change) makes the
// modifying tools refuse until the next chat message.
//
// The document must outlive the agent. Destroying the agent stops everything
// it started: the running turn and the running text actions (whose popups go
// with them), so no completion reaches a destroyed agent. The changes waiting
// for review keep their popups: any agent of the document answers their
// Accept and Reject, since they ask only the document.
class text_agent : public ai::agent {
public:
    // The busy state changed; the argument is the new state.
    boost::signals2::signal<void(bool)> busy_changed;

    // `owed` (may be null) keeps what the conversation owes beyond this agent.
    text_agent(std::unique_ptr<ai::agent_impl>&& impl, async::event_queue& queue, text_document& document,
               doc_access_mode mode, std::unique_ptr<ai::owed_call_store> owed = nullptr);
    // The same over the one list of what the conversation owes, which the
    // other agents of the conversation share.
    text_agent(std::unique_ptr<ai::agent_impl>&& impl, async::event_queue& queue, text_document& document,
               doc_access_mode mode, std::shared_ptr<ai::owed_calls> owed);
    ~text_agent() override;

    // One chat message: logged, sent with the instructions and tools that the
    // access mode allows; the reply is logged before the completion runs. The
    // completion runs once, later, unless the returned handle is cancelled
    // before the first reply or the agent is destroyed first; either ends the
    // turn (busy false), with nothing more logged.
    handle_type send_message(const std::wstring& message, const completion_type& completion) override;

    // Runs a text action with `prompt` on the selection; nothing without one.
    void start_action(const std::wstring& prompt);

    // The buttons of the popups. Popups that the document no longer holds are ignored.
    void cancel_action(const text_action* action);
    void accept_modification(const text_modification* modification);
    void reject_modification(const text_modification* modification);

    interactive_log& get_log() { return log_; }
    const interactive_log& get_log() const { return log_; }
    bool is_busy() const { return busy_; }

    doc_access_mode get_doc_access_mode() const { return mode_; }
    // Stores the mode; the back-end hears of it with the next message, the
    // tools follow it at once.
    void set_doc_access_mode(doc_access_mode mode) { mode_ = mode; }

private:
    struct running_action {
        text_action* popup;
        std::uint64_t id;
        // The units selected at the start, which the answer replaces (a
        // worker that makes the request of a long selection reads them too).
        std::shared_ptr<text_modification::units> selected;
    };

    // The tool operations; each returns the tool's output.
    std::wstring tool_get_text();
    std::wstring tool_get_selected_text();
    std::wstring tool_get_text_range(const tmvc::position& start, const tmvc::position& end);
    std::wstring tool_insert_text(const tmvc::position& position, const std::wstring& text);
    std::wstring tool_replace_text(const tmvc::position& start, const tmvc::position& end, const std::wstring& text);
    std::wstring tool_delete_text(const tmvc::position& start, const tmvc::position& end);

    // Empty when the position lies inside the text.
    std::wstring validate_position(const tmvc::position& position) const;
    // The first problem of the range's positions or of their order; empty when none.
    std::wstring validate_range(const tmvc::position& start, const tmvc::position& end) const;
    // The refusal of a modifying tool; empty when it may change the text.
    std::wstring modification_refusal() const;
    bool may_read() const;

    void update_modification_popups();
    void forget_reviewed_entry(const text_modification* modification);
    void set_busy(bool busy);
    void on_turn_completed(std::uint64_t turn, const async::async_result<std::wstring>& result,
                           const completion_type& completion);
    void on_turn_cancelled(std::uint64_t turn);

    // Sends the request of the running action `id`, once what it needs of
    // the selection has been made: `text` is the selected text, or for a
    // back-end that runs no text actions the whole message to send.
    // The text is taken over.
    void send_action(std::uint64_t id, const std::wstring& prompt, std::wstring&& text);
    handle_type send_action_message(std::wstring&& message, const answer_completion& completion);
    // The answer is taken over; a long one is made the model's units on a
    // worker before it goes in.
    void on_action_completed(std::uint64_t id, text_action* action, async::async_result<std::wstring>&& result);
    // Puts the answer of a running action in place of its text. The undo
    // step takes over `recorded_new` and `recorded_old`, copies of the answer
    // and of the action's text; the popup keeps `new_text`.
    void put_answer(text_action* action, text_modification::units&& new_text, text_modification::units&& recorded_new,
                    text_modification::units&& recorded_old);
    text_action* find_running_action(std::uint64_t id) const;
    // The entry of a popup that `running_actions_` lists.
    running_action& running_action_of(const text_action* popup);

    void on_popup_removed(text_popup* popup);
    // A handle whose completion runs `completion` with the error text, later.
    handle_type post_failure(const completion_type& completion, std::wstring error);
    handle_type post_answer_failure(const answer_completion& completion, std::wstring error);

    interactive_log log_;
    ai::tool_group read_tools_;
    ai::tool_group write_tools_;
    doc_access_mode mode_;
    text_document& document_;
    edit_list edits_;
    std::vector<text_modification*> modification_popups_;
    bool user_editing_ = false;
    bool agent_editing_ = false;
    bool busy_ = false;
    boost::signals2::scoped_connection inserted_connection_;
    boost::signals2::scoped_connection erased_connection_;
    boost::signals2::scoped_connection replaced_connection_;

    async::event_queue& queue_;
    // The first request of each turn still under way, also held by the caller's handle.
    std::map<std::uint64_t, std::shared_ptr<turn_operation::state>> turns_;
    std::uint64_t next_turn_ = 0;
    // The text actions started here whose popups the document still holds.
    std::vector<running_action> running_actions_;
    // The answers of text actions, waiting for Accept or Reject.
    std::vector<text_modification*> action_answers_;
    std::uint64_t next_action_ = 0;
    // Keeps the three popup lists to popups that the document holds.
    boost::signals2::scoped_connection popup_removed_connection_;
};

} // namespace quobit::text
