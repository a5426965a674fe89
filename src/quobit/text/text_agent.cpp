#include "quobit/text/text_agent.h"

#include "quobit/ai/failure_text.h"
#include "quobit/ai/owed_calls.h"
#include "quobit/ai/tools/tool.h"
#include "quobit/ai/utf8_conversion.h"
#include "quobit/runtime/logging.h"
#include "quobit/text/agent_response.h"
#include "quobit/text/instructions.h"
#include "quobit/text/text_action.h"
#include "quobit/text/text_agent_impl.h"
#include "quobit/text/text_document.h"
#include "quobit/text/text_modification.h"
#include "quobit/text/tool_definitions.h"
#include "quobit/text/user_message.h"
#include "tmvc/edit_transaction.h"
#include "tmvc/reentrancy_guard.h"
#include "utf/utf16.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quobit::text {

namespace {

// A selection up to this many units goes out at once: making its request
// costs less than a turn of the event loop. A longer one is made ready on a
// worker.
constexpr std::size_t units_sent_at_once = std::size_t(1) << 20;

// What a text action sends: the selected text to a back-end that runs text
// actions, else the chat message that carries the prompt and the text
// between markers.
std::wstring action_request(const std::wstring& prompt, const text_modification::units& selected, bool plain)
{
    if (!plain)
        return std::wstring(selected.begin(), selected.end());
    const std::wstring_view head = L"\n\nText:\n<<<\n";
    const std::wstring_view tail = L"\n>>>\nReturn ONLY the final English text with the requested changes applied.\n"
                                   L"Do not add any explanations, quotes, or code fences.";
    std::wstring message = L"Instruction:\n" + prompt;
    message.reserve(message.size() + head.size() + selected.size() + tail.size());
    message += head;
    message.append(selected.begin(), selected.end());
    message += tail;
    return message;
}

const wchar_t* const access_refusal = L"error: document access is not allowed in current mode";
const wchar_t* const modification_mode_refusal = L"error: document modification is not allowed in current mode";
const wchar_t* const user_editing_refusal = L"error: cannot modify document, user is currently editing";
const wchar_t* const order_refusal = L"error: range end must be greater than or equal to start";

spdlog::logger* logger()
{
    return get_logger("text/agent");
}

using position_value = ai::tools::value_of_t<position_type>;
using range_value = ai::tools::value_of_t<range_type>;

// The 64 bits of the model's integers, read as unsigned: -1 is the largest position.
tmvc::position to_position(const position_value& value)
{
    return {static_cast<std::size_t>(static_cast<std::uint64_t>(value.get<"line">())),
            static_cast<std::size_t>(static_cast<std::uint64_t>(value.get<"column">()))};
}

std::wstring decimal(std::size_t n)
{
    return std::to_wstring(n);
}

} // namespace

text_agent::text_agent(std::unique_ptr<ai::agent_impl>&& impl, async::event_queue& queue, text_document& document,
                       doc_access_mode mode, std::unique_ptr<ai::owed_call_store> owed)
    : text_agent(std::move(impl), queue, document, mode, std::make_shared<ai::owed_calls>(std::move(owed)))
{}

text_agent::text_agent(std::unique_ptr<ai::agent_impl>&& impl, async::event_queue& queue, text_document& document,
                       doc_access_mode mode, std::shared_ptr<ai::owed_calls> owed)
    : ai::agent(std::move(impl), std::move(owed)), mode_(mode), document_(document), queue_(queue)
{
    const auto& [get_text_def, get_text_range_def, get_selected_text_def] = read_tool_defs;
    const auto& [insert_text_def, replace_text_def, delete_text_def] = write_tool_defs;

    auto get_text = [this] { return tool_get_text(); };
    auto get_text_range = [this](const range_value& r) {
        return tool_get_text_range(to_position(r.get<"start">()), to_position(r.get<"end">()));
    };
    auto get_selected_text = [this] { return tool_get_selected_text(); };

    // A reading tool exists in both groups, as two separate objects.
    for (ai::tool_group* group : {&read_tools_, &write_tools_}) {
        group->add_tool(ai::tools::make_tool(queue, get_text, get_text_def));
        group->add_tool(ai::tools::make_tool(queue, get_text_range, get_text_range_def));
        group->add_tool(ai::tools::make_tool(queue, get_selected_text, get_selected_text_def));
    }
    write_tools_.add_tool(ai::tools::make_tool(
        queue,
        [this](const position_value& p, const std::wstring& text) { return tool_insert_text(to_position(p), text); },
        insert_text_def));
    write_tools_.add_tool(ai::tools::make_tool(
        queue,
        [this](const range_value& r, const std::wstring& text) {
            return tool_replace_text(to_position(r.get<"start">()), to_position(r.get<"end">()), text);
        },
        replace_text_def));
    write_tools_.add_tool(ai::tools::make_tool(
        queue,
        [this](const range_value& r) {
            return tool_delete_text(to_position(r.get<"start">()), to_position(r.get<"end">()));
        },
        delete_text_def));

    // Connected after the document's own listeners. Characters replaced in
    // place (typing in overwrite mode) are a change by the user as well.
    auto note_change = [this](const tmvc::range&) {
        if (!agent_editing_)
            user_editing_ = true;
    };
    inserted_connection_ = document_.model.inserted.connect(note_change);
    erased_connection_ = document_.model.erased.connect(note_change);
    replaced_connection_ = document_.model.replaced.connect(note_change);
    popup_removed_connection_ = document_.popup_removed.connect([this](text_popup* p) { on_popup_removed(p); });
}

text_agent::~text_agent()
{
    // The requests cancelled here may have reached the service already.
    close_owed_calls();
    // Nothing this agent started may call it back: the first requests of the
    // turns under way (the agent part cancels the later steps), and the running
    // text actions, whose popups go with them.
    for (auto& [id, turn] : turns_)
        turn->request.cancel_and_release();
    turns_.clear();
    // A turn under way ends with the agent; whoever follows the busy state hears so.
    set_busy(false);

    popup_removed_connection_.disconnect();
    const std::vector<running_action> actions = std::move(running_actions_);
    running_actions_.clear();
    for (const running_action& action : actions)
        document_.remove_popup(action.popup); // destroying the popup cancels its request
    // The changes under review stay in the document with their popups,
    // whichever turn or text action made them: their Accept and Reject work
    // through the document's next agent (the view asks the document for its
    // agent when a button is pressed), and a change the agent made is no undo
    // step, so its popup is the only way back to the old text. They are left alone.

    replaced_connection_.disconnect();
    erased_connection_.disconnect();
    inserted_connection_.disconnect();
}

// ---- chat ------------------------------------------------------------------

text_agent::handle_type text_agent::send_message(const std::wstring& message, const completion_type& completion)
{
    log_.add_message(std::make_unique<user_message>(message));
    set_busy(true);

    // The popups of the previous turn stay in the document, out of reach of later rebuilds.
    edits_.clear();
    modification_popups_.clear();
    modification_popups_.shrink_to_fit();
    user_editing_ = false;

    if (auto* impl = dynamic_cast<text_agent_impl*>(get_impl()))
        impl->set_doc_access_mode(mode_);

    std::wstring instructions;
    const ai::tool_group* tools = nullptr;
    if (mode_ == doc_access_mode::read) {
        instructions = read_instructions;
        tools = &read_tools_;
    } else if (mode_ == doc_access_mode::write) {
        instructions = write_instructions;
        tools = &write_tools_;
    }

    const std::uint64_t id = next_turn_++;
    auto turn = std::make_shared<turn_operation::state>();
    auto own_completion = [this, id, completion](const async::async_result<std::wstring>& result) {
        on_turn_completed(id, result, completion);
    };
    auto on_first_reply = [turn = std::weak_ptr<turn_operation::state>(turn)] {
        if (const auto t = turn.lock())
            t->replied = true;
    };
    handle_type request;
    try {
        request = start_turn(message, instructions, tools, own_completion, on_first_reply);
    } catch (...) {
        // A back-end that throws instead of completing: the turn fails like any
        // other, through the event queue.
        request = post_failure(own_completion, ai::current_exception_text());
    }

    turn->request = std::move(request);
    turn->on_cancelled = [this, id] { on_turn_cancelled(id); };
    handle_type caller_handle(new turn_operation(turn));
    turns_.emplace(id, std::move(turn));
    return caller_handle;
}

void text_agent::on_turn_cancelled(std::uint64_t turn)
{
    // Cancelled before its first reply: the turn is over, without an answer.
    turns_.erase(turn);
    set_busy(false);
}

void text_agent::on_turn_completed(std::uint64_t turn, const async::async_result<std::wstring>& result,
                                   const completion_type& completion)
{
    turns_.erase(turn);
    set_busy(false);
    if (result.value)
        log_.add_message(std::make_unique<agent_response>(*result.value));
    completion(result); // may destroy the agent
}

void text_agent::set_busy(bool busy)
{
    if (busy_ == busy)
        return;
    busy_ = busy;
    busy_changed(busy);
}

text_agent::handle_type text_agent::post_failure(const completion_type& completion, std::wstring error)
{
    return queue_.post_action([completion, error = std::move(error)] {
        completion(async::async_result<std::wstring>{error, std::nullopt});
    });
}

text_agent::handle_type text_agent::post_answer_failure(const answer_completion& completion, std::wstring error)
{
    return queue_.post_action([completion, error = std::move(error)] {
        completion(async::async_result<std::wstring>{error, std::nullopt});
    });
}

// ---- tools -----------------------------------------------------------------

bool text_agent::may_read() const
{
    return mode_ == doc_access_mode::read || mode_ == doc_access_mode::write;
}

std::wstring text_agent::modification_refusal() const
{
    if (mode_ != doc_access_mode::write)
        return modification_mode_refusal;
    if (user_editing_)
        return user_editing_refusal;
    return {};
}

std::wstring text_agent::validate_position(const tmvc::position& position) const
{
    const auto& model = document_.model;
    if (position.line >= model.line_count())
        return L"error: line " + decimal(position.line) + L" is out of range, document has "
            + decimal(model.line_count()) + L" lines";
    const std::size_t length = model.line_length(position.line);
    if (position.column > length)
        return L"error: column " + decimal(position.column) + L" is out of range, line has " + decimal(length)
            + L" characters";
    // Between the two halves of a surrogate pair: an edit there would leave
    // two lone halves that no later output can encode.
    if (utf::splits_pair(model.line(position.line), position.column))
        return L"error: column " + decimal(position.column) + L" is inside a character, line has " + decimal(length)
            + L" characters";
    return {};
}

std::wstring text_agent::validate_range(const tmvc::position& start, const tmvc::position& end) const
{
    std::wstring error = validate_position(start);
    if (error.empty())
        error = validate_position(end);
    if (error.empty() && end < start)
        error = order_refusal;
    return error;
}

std::wstring text_agent::tool_get_text()
{
    if (!may_read())
        return access_refusal;
    SPDLOG_LOGGER_INFO(logger(), "get_text");
    return document_.get_text();
}

std::wstring text_agent::tool_get_selected_text()
{
    if (!may_read())
        return access_refusal;
    SPDLOG_LOGGER_INFO(logger(), "get_selected_text");
    if (!document_.has_selection())
        return {};
    return document_.get_text(document_.get_selection().normalised());
}

std::wstring text_agent::tool_get_text_range(const tmvc::position& start, const tmvc::position& end)
{
    if (!may_read())
        return access_refusal;
    SPDLOG_LOGGER_INFO(logger(), "get_text_range: {}:{} - {}:{}", start.line, start.column, end.line, end.column);
    if (std::wstring error = validate_range(start, end); !error.empty())
        return error;
    return document_.get_text({start, end});
}

std::wstring text_agent::tool_insert_text(const tmvc::position& position, const std::wstring& text)
{
    SPDLOG_LOGGER_INFO(logger(), "insert_text at {}:{}, {} chars", position.line, position.column, text.size());
    if (std::wstring refusal = modification_refusal(); !refusal.empty())
        return refusal;
    if (std::wstring error = validate_position(position); !error.empty())
        return error;
    tmvc::range inserted{position, position};
    {
        // Marks the agent's own changes of the model for the whole scope.
        tmvc::reentrancy_guard scope(agent_editing_);
        if (!text.empty())
            inserted = document_.model.insert(position, utf::to_utf16(text));
    }
    edits_.add_insertion(inserted);
    update_modification_popups();
    return L"ok";
}

std::wstring text_agent::tool_replace_text(const tmvc::position& start, const tmvc::position& end,
                                           const std::wstring& text)
{
    SPDLOG_LOGGER_INFO(logger(), "replace_text: {}:{} - {}:{}, {} chars", start.line, start.column, end.line,
                       end.column, text.size());
    if (std::wstring refusal = modification_refusal(); !refusal.empty())
        return refusal;
    if (std::wstring error = validate_range(start, end); !error.empty())
        return error;
    const tmvc::range erased{start, end};
    std::wstring old_text = document_.get_text(erased);
    tmvc::break_kinds old_kinds = document_.history.kinds_of(erased);
    tmvc::range inserted{start, start};
    {
        // One change, not an erase and then an insertion: the user's undo
        // steps beside it keep their place on the right side of the new text.
        tmvc::reentrancy_guard scope(agent_editing_);
        inserted = document_.controller.replace_directly(erased, utf::to_utf16(text));
    }
    edits_.add_replacement(erased, std::move(old_text), inserted, std::move(old_kinds));
    update_modification_popups();
    return L"ok";
}

std::wstring text_agent::tool_delete_text(const tmvc::position& start, const tmvc::position& end)
{
    SPDLOG_LOGGER_INFO(logger(), "delete_text: {}:{} - {}:{}", start.line, start.column, end.line, end.column);
    if (std::wstring refusal = modification_refusal(); !refusal.empty())
        return refusal;
    if (std::wstring error = validate_range(start, end); !error.empty())
        return error;
    const tmvc::range erased{start, end};
    std::wstring old_text = document_.get_text(erased);
    tmvc::break_kinds old_kinds = document_.history.kinds_of(erased);
    {
        tmvc::reentrancy_guard scope(agent_editing_);
        document_.model.erase(erased);
    }
    edits_.add_erasure(erased, std::move(old_text), std::move(old_kinds));
    update_modification_popups();
    return L"ok";
}

void text_agent::update_modification_popups()
{
    // Only popups that the document still holds are listed: one that the user
    // accepted or rejected, or that an edit dropped, has left the list already.
    const std::vector<text_modification*> previous = std::move(modification_popups_);
    modification_popups_.clear();
    for (text_modification* popup : previous)
        document_.remove_popup(popup);

    for (const edit_list::entry& entry : edits_.entries()) {
        auto popup = std::make_unique<text_modification>(entry.range, text_modification::units_of(entry.old_text),
                                                         document_.model.chars_of_range(entry.range));
        popup->old_kinds = entry.old_kinds;
        text_modification* raw = popup.get();
        modification_popups_.push_back(raw);
        document_.add_popup(std::move(popup));
    }
}

void text_agent::on_popup_removed(text_popup* popup)
{
    modification_popups_.erase(std::remove(modification_popups_.begin(), modification_popups_.end(), popup),
                               modification_popups_.end());
    running_actions_.erase(std::remove_if(running_actions_.begin(), running_actions_.end(),
                                          [popup](const running_action& a) { return a.popup == popup; }),
                           running_actions_.end());
    action_answers_.erase(std::remove(action_answers_.begin(), action_answers_.end(), popup), action_answers_.end());
}

// ---- popup buttons ---------------------------------------------------------

void text_agent::forget_reviewed_entry(const text_modification* modification)
{
    // A change of this turn that the user has decided on is not shown again
    // by a later rebuild; its popup stands over its entry's range.
    if (std::find(modification_popups_.begin(), modification_popups_.end(), modification) != modification_popups_.end())
        edits_.remove_entry(modification->range);
}

void text_agent::cancel_action(const text_action* action)
{
    document_.remove_popup(action); // destroying it cancels and releases its request
}

void text_agent::accept_modification(const text_modification* modification)
{
    forget_reviewed_entry(modification);
    document_.remove_popup(modification);
}

void text_agent::reject_modification(const text_modification* modification)
{
    forget_reviewed_entry(modification);
    std::unique_ptr<text_popup> owned = document_.remove_popup(modification);
    auto* removed = dynamic_cast<text_modification*>(owned.get());
    if (!removed)
        return;
    const tmvc::range range = removed->range;
    // The popup goes: its text is taken, not copied (it can be the whole
    // document).
    const text_modification::units old_text = std::move(removed->old_text);
    const tmvc::break_kinds old_kinds = std::move(removed->old_kinds);
    owned.reset();

    // No undo step of its own, and it counts as user editing. A text action's
    // answer was one undo step, which goes with it; the user's older steps
    // stay. An agent's tool change was never recorded: the steps are rebased
    // over its rejection as over any other change.
    const tmvc::range restored =
        document_.controller.replace_unrecorded(range, old_text.data(), old_text.data() + old_text.size());
    // The old text's line breaks come back as the kinds they were.
    document_.history.restore_kinds(restored, old_kinds);
}

// ---- text actions ----------------------------------------------------------

void text_agent::start_action(const std::wstring& prompt)
{
    if (!document_.has_selection())
        return;
    const tmvc::range range = document_.get_selection().normalised();
    // The selection can be the whole document. Here it is only copied as
    // the model holds it, as an undo step copies what it erases; what the
    // request needs of a long one is made on a worker, and the request goes
    // out once that is done. The copy stays with the running action: it is
    // the old text that the answer replaces.
    auto selected = std::make_shared<text_modification::units>(document_.model.chars_of_range(range));
    const bool plain = dynamic_cast<text_agent_impl*>(get_impl()) == nullptr;

    auto action = std::make_unique<text_action>(range);
    text_action* popup = action.get();
    const std::uint64_t id = next_action_++;
    // Listed first: a listener of popup_added could already drop it.
    running_actions_.push_back({popup, id, selected});
    if (selected->size() <= units_sent_at_once) {
        send_action(id, prompt, action_request(prompt, *selected, plain));
    } else {
        auto request = std::make_shared<std::wstring>();
        action->set_operation(queue_.post_background(
            [selected = std::shared_ptr<const text_modification::units>(selected), request, prompt,
             plain](const std::atomic<bool>& stop) {
                if (!stop)
                    *request = action_request(prompt, *selected, plain);
            },
            [this, id, prompt, request] { send_action(id, prompt, std::move(*request)); }));
    }

    // The text being processed is shown by its popup's highlight, not as the
    // selection: the caret waits after it, so typing goes on there (and moves
    // nothing the action will replace) instead of replacing the whole text
    // and dropping the action; Cut and Delete have nothing to act on.
    document_.controller.select(range.end, range.end);
    document_.add_popup(std::move(action));
}

void text_agent::send_action(std::uint64_t id, const std::wstring& prompt, std::wstring&& text)
{
    text_action* popup = find_running_action(id);
    if (!popup)
        return;
    // The completion finds its action by number, so it never follows a pointer
    // to a popup that has gone.
    answer_completion completion = [this, id](async::async_result<std::wstring>&& result) {
        if (text_action* running = find_running_action(id))
            on_action_completed(id, running, std::move(result));
    };

    handle_type request;
    try {
        if (auto* impl = dynamic_cast<text_agent_impl*>(get_impl()))
            request = impl->text_action(prompt, std::move(text), completion);
        else
            request = send_action_message(std::move(text), completion);
    } catch (...) {
        request = post_answer_failure(completion, ai::current_exception_text());
    }
    popup->set_operation(std::move(request));
}

text_agent::handle_type text_agent::send_action_message(std::wstring&& message, const answer_completion& completion)
{
    // Apart from the conversation: the action needs nothing of the chat, and
    // beside a chat turn it would meet the service's refusal of new input
    // while the turn's call lacks its output (or answer that call for it).
    return send_message_apart(std::move(message), action_instructions, completion);
}

text_agent::running_action& text_agent::running_action_of(const text_action* popup)
{
    return *std::find_if(running_actions_.begin(), running_actions_.end(),
                         [popup](const running_action& a) { return a.popup == popup; });
}

text_action* text_agent::find_running_action(std::uint64_t id) const
{
    const auto it = std::find_if(running_actions_.begin(), running_actions_.end(),
                                 [id](const running_action& a) { return a.id == id; });
    return it == running_actions_.end() ? nullptr : it->popup;
}

void text_agent::on_action_completed(std::uint64_t id, text_action* action, async::async_result<std::wstring>&& result)
{
    if (!result.value) {
        document_.remove_popup(action);
        document_.action_failed(result.error);
        return;
    }
    const std::shared_ptr<const text_modification::units> selected = running_action_of(action).selected;
    if (result.value->size() <= units_sent_at_once && selected->size() <= units_sent_at_once) {
        text_modification::units new_text = text_modification::units_of(*result.value);
        text_modification::units recorded_new = new_text;
        put_answer(action, std::move(new_text), std::move(recorded_new), text_modification::units(*selected));
        return;
    }
    // A long answer is made the model's units on a worker, once: inserted
    // from there, and kept so by the popup. The undo step's copies of the
    // answer and of the old text are made there too. The action runs until
    // then: Cancel, or an edit into its text, still stops it.
    struct answer_texts {
        text_modification::units new_text;
        text_modification::units recorded_new;
        text_modification::units recorded_old;
    };
    auto answer = std::make_shared<std::wstring>(std::move(*result.value));
    auto texts = std::make_shared<answer_texts>();
    action->set_operation(queue_.post_background(
        [answer, selected, texts](const std::atomic<bool>& stop) {
            if (stop)
                return;
            texts->new_text = text_modification::units_of(*answer);
            *answer = std::wstring(); // freed here, not on the UI thread
            if (stop)
                return;
            texts->recorded_new = texts->new_text;
            texts->recorded_old = *selected;
        },
        [this, id, texts] {
            if (text_action* running = find_running_action(id))
                put_answer(running, std::move(texts->new_text), std::move(texts->recorded_new),
                           std::move(texts->recorded_old));
        }));
}

void text_agent::put_answer(text_action* action, text_modification::units&& new_text,
                            text_modification::units&& recorded_new, text_modification::units&& recorded_old)
{
    // The popup has followed every edit made before it since the start. Its
    // text is still the one selected then: an edit that reached into it
    // would have dropped the popup, and edits elsewhere only move it. So the
    // copy made at the start is the old text, taken over, not made anew.
    const tmvc::range range = action->range;
    text_modification::units old_text = std::move(*running_action_of(action).selected);
    tmvc::break_kinds old_kinds = document_.history.kinds_of(range);
    document_.remove_popup(action);

    tmvc::range inserted{range.start, range.start};
    {
        // One undo step; nothing is recorded when both parts are empty. It
        // takes over its own copies of both texts rather than copying them
        // out of the model.
        tmvc::edit_transaction transaction(document_.model, document_.history);
        transaction.erase(range, std::move(recorded_old));
        inserted = transaction.insert(range.start, std::move(recorded_new));
    }
    const tmvc::range new_range{range.start, inserted.end};
    auto answer = std::make_unique<text_modification>(new_range, std::move(old_text), std::move(new_text));
    answer->old_kinds = std::move(old_kinds);
    // Listed first: a listener of popup_added could already drop it.
    action_answers_.push_back(answer.get());
    document_.add_popup(std::move(answer));
}

} // namespace quobit::text
