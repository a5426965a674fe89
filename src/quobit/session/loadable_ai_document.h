#pragma once

#include "quobit/ai/agent_impl.h"
#include "quobit/ai/owed_calls.h"
#include "quobit/async/abstract_async_operation.h"
#include "quobit/async/async_operation_handle.h"
#include "quobit/async/async_result.h"
#include "quobit/async/event_queue.h"
#include "quobit/async/scoped_operation_handle.h"
#include "quobit/net/cloud_client.h"
#include "quobit/runtime/settings_storage.h"
#include "quobit/session/loadable_document.h"
#include "quobit/session/openai_settings.h"
#include "quobit/text/line_ends.h"
#include "tmvc/basic_line.h"

#include <boost/signals2/signal.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace quobit::text {
class text_agent;
class text_document;
} // namespace quobit::text

namespace quobit {

class ai_text_document;

// The loadable document of an AI text document. The subclass reads the bytes
// and hands them to `on_content_loaded`; from there the text is decoded and
// the real document built and installed at once, without an agent: the text
// never waits for the assistant. The chat session is prepared beside it, and
// its agent joins the document once it is there:
//
// - in OpenAI mode, a new OpenAI conversation (the cloud chat id is neither
//   read nor changed);
// - with a stored cloud chat id, that chat's log, replayed into the agent;
//   when the service says that the chat is not there or not the user's (HTTP
//   404 or 403), a new chat as below: a chat deleted or owned by another
//   account must not lock the document out. Any other failure keeps the
//   stored chat, to be tried again;
// - otherwise a new cloud chat, whose id the subclass records with the document.
//
// A chat that cannot be made leaves the document without an agent, with the
// reason as its agent error, until `retry_chat`, a reset or the next opening.
//
// Of the running programs of the user, one at a time talks to a cloud chat
// (owned_chats). A document whose chat another program owns stays without an
// agent, with `chat_open_failure` and `chat_elsewhere` as the reason, and
// looks again every `elsewhere_check_interval` whether the chat has become
// free: once it has, the chat joins the document as at a `retry_chat`. A chat
// whose lock folder is refused (a link or another user's folder in its place)
// is not taken either: the document stays without an agent, with
// `chat_open_failure` and that reason, until `retry_chat`.
//
// The loading chain (content, then chat) holds one operation at a time;
// `reset_chat` runs its own chain beside it. Each completion lets go of its own
// operation first. Destroying the document cancels both, so no completion runs
// afterwards.
class loadable_ai_document : public loadable_document {
public:
    using content_type = std::vector<std::byte>;
    // Decoded content: the lines of the text.
    using line_storage = std::vector<tmvc::basic_line<char16_t>>;
    using handle_type = async::async_operation_handle<async::abstract_async_operation>;
    using update_completion = std::function<void(const async::async_result<bool>&)>;
    // Told why a reset failed: the error text of the failed step.
    using reset_failure = std::function<void(const std::wstring& error)>;

    // The document's chat changed: its agent came or could not be made, a new
    // attempt started, or a reset ended (whether it succeeded or not).
    boost::signals2::signal<void()> chat_changed;

    // Ids are UTF-8; an empty chat id means the document has no cloud chat yet,
    // an empty conversation id that OpenAI mode starts a new conversation.
    // Starts nothing: the subclass starts the content load.
    loadable_ai_document(const std::wstring& name, net::cloud_client& client, async::event_queue& queue,
                         std::string chat_id, std::string conversation_id, std::optional<openai_settings> openai);
    ~loadable_ai_document() override;

    // Replaces the document's chat by a new, empty one: a new OpenAI
    // conversation in OpenAI mode, else a new cloud chat recorded with the
    // document. Once loaded, the document gets a new agent with read access;
    // a chat still being prepared is given up for it; a chat that could not be
    // made (a stored chat that cannot be read) is replaced all the same, so
    // that the document gets an assistant again. `chat_changed` tells that the
    // reset ended; a failure leaves the chat as it was and goes to
    // `on_failure` (if any), after `chat_changed`. A reset still running is
    // cancelled, and its failure is told to no one.
    void reset_chat(reset_failure on_failure = nullptr);

    // Tries again to make the chat of a loaded document that has no agent
    // because it could not be made; nothing otherwise. Emits `chat_changed`
    // when the attempt starts and again when it ends.
    void retry_chat();

    // Whether the loaded document's chat is being made or reset: the agent it
    // has now (if any) is about to be replaced, and takes no new message.
    bool is_chat_pending() const;

    // Whether the document has no agent because another running program
    // owns its chat.
    bool is_chat_elsewhere() const { return chat_elsewhere_; }

    // The reason given while another program owns the chat, after the
    // prefix of a chat that can't be opened.
    static constexpr const wchar_t* chat_open_failure = L"Can't open AI assistant session: ";
    static constexpr const wchar_t* chat_elsewhere = L"it is open in another Pelkora window";
    // How often a document whose chat another program owns looks again.
    static constexpr std::chrono::milliseconds elsewhere_check_interval{2000};

    // Whether the chat is an OpenAI conversation: the cloud chat id is then
    // neither used nor changed.
    bool is_openai() const { return openai_.has_value(); }

    // The document's cloud chat id (UTF-8); empty when it has none.
    const std::string& get_chat_id() const { return chat_id_; }

    // From now on, the agents of the document's cloud chats keep what the
    // chat owes the service (the outputs of calls that a turn left without
    // one) in `settings`, under the chat's own key: the next agent of the
    // chat, in this tab, a later one or a later run, answers them before its
    // first message; and the document talks to a cloud chat only while no
    // other running program over the same settings owns it. `settings`
    // outlives the document. Without it, what is owed goes with the agent,
    // and no other program is asked.
    void keep_owed_calls_in(settings_storage& settings) { owed_settings_ = &settings; }

    // Why `content` would not open as a document's text: the reason that
    // opening it gives, after its prefix; empty for content that opens. Only
    // looks at the bytes, builds no text, and may run on any thread.
    static std::wstring refusal_of(const content_type& content);

protected:
    // The concrete AI text document over the parts built here.
    virtual std::unique_ptr<ai_text_document> create_loaded_document(
        std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
        std::vector<net::cloud_client::chat_message>&& history) = 0;
    // Records a new cloud chat id with the stored document. Success is a result
    // with a value, whatever the value.
    virtual handle_type update_chat_id(const std::wstring& chat_id, const update_completion& completion) = 0;
    // Told the id of a new OpenAI conversation. Does nothing by default.
    virtual void on_chat_id_changed(const std::string& conversation_id);

    // The completion of the subclass's content load.
    void on_content_loaded(const async::async_result<content_type>& result);
    // Decoded content: its lines and how each of them ended.
    struct decoded_text {
        line_storage lines;
        text::line_ends line_ends;
    };
    // The same for content that the subclass has decoded itself (`decode`):
    // the error of a failed read or of content that is not UTF-8, or the text.
    void on_text_loaded(async::async_result<decoded_text>&& result);
    // The text of UTF-8 content, or why it is refused. Touches nothing else,
    // so it may run on any thread.
    static async::async_result<decoded_text> decode(const content_type& content);
    // How the loaded content's lines ended; none until it has loaded.
    const text::line_ends& get_content_line_ends() const { return content_line_ends_; }
    // The subclass's content load becomes the pending operation of the loading
    // chain; one still pending is cancelled.
    void set_pending_operation(handle_type&& operation);
    // The cloud chat id that the document's record holds now, which another
    // program may have changed since the document was opened; by default the
    // one the document has.
    virtual std::string read_chat_id();

private:
    using history_type = std::vector<net::cloud_client::chat_message>;

    // Builds the real document from the decoded text, without an agent.
    void install_document();
    // Marks the chat as being made, then starts the road that fits.
    void begin_chat();
    void start_chat();
    // Takes the cloud chat `chat_id` for the document; with nothing taken,
    // why it can't be had here (owned_chats::take).
    std::error_code take_chat(const std::string& chat_id);
    // The reason shown for a chat that can't be had here, after the prefix of
    // a chat that can't be opened.
    std::wstring refusal_text(const std::error_code& refused) const;
    // The chat can't be had here: the document stays without an agent, and
    // waits for a chat that another program owns.
    void fail_refused(const std::error_code& refused);
    // Another program owns the chat: the document waits for it.
    void fail_elsewhere();
    void check_elsewhere();
    void start_existing_chat_load(const std::wstring& chat_id);
    void on_chat_loaded(const std::wstring& chat_id, const async::async_result<history_type>& result);
    void start_chat_create();
    void on_chat_created(const async::async_result<std::wstring>& result);
    void on_chat_id_updated(const std::wstring& chat_id, const async::async_result<bool>& result);
    void start_openai_chat();
    // The chat is there: the document gets its agent.
    void complete_chat(std::unique_ptr<ai::agent_impl>&& impl, history_type&& history);
    // The chat could not be made: the document stays without an agent, for
    // `prefix` and the error text; a failure on the road taken after a chat
    // that was gone reports why it was gone.
    void fail_chat(const std::wstring& prefix, const std::wstring& error);

    void on_reset_chat_created(const async::async_result<std::wstring>& result);
    void on_reset_chat_id_updated(const std::wstring& chat_id, const async::async_result<bool>& result);
    // The end of a reset: with `impl` the document gets a new agent over it,
    // in place of a chat still being made; without, the reset failed at the
    // step of `prefix` for `error`, and a document that has no agent keeps
    // both as the reason.
    void complete_reset(std::unique_ptr<ai::agent_impl>&& impl, const std::wstring& prefix = std::wstring(),
                        const std::wstring& error = std::wstring());
    // Gives the loaded document, if any, a new agent over `impl` and `history`.
    void replace_agent(std::unique_ptr<ai::agent_impl>&& impl, history_type&& history);

    async::scoped_operation_handle<async::abstract_async_operation> pending_operation_;
    async::scoped_operation_handle<async::abstract_async_operation> reset_operation_;
    // The next look at a chat that another program owns.
    async::scoped_operation_handle<async::abstract_async_operation> elsewhere_check_;
    // Who hears of the running reset's failure.
    reset_failure reset_failure_;
    net::cloud_client& client_;
    async::event_queue& queue_;
    std::string chat_id_;
    std::string conversation_id_;
    std::optional<openai_settings> openai_;
    // Where the cloud chats' owed calls are kept; null: nowhere.
    settings_storage* owed_settings_ = nullptr;
    // The cloud chat that the document owns (owned_chats): what it owes, to
    // be shared by its agents; null for none.
    std::shared_ptr<ai::owed_calls> owned_chat_;
    // The decoded content, until the document is built from it.
    line_storage lines_;
    text::line_ends content_line_ends_;
    // The error of a stored chat that was gone, while a new chat is made in its place.
    std::optional<std::wstring> chat_log_error_;
    // The chat of the loaded document is being made (the loading chain's
    // operation is a chat step).
    bool chat_preparing_ = false;
    bool resetting_ = false;
    bool chat_elsewhere_ = false;
};

} // namespace quobit
