#include "quobit/session/loadable_ai_document.h"

#include "quobit/ai/cloud/cloud_agent_impl.h"
#include "quobit/ai/openai/openai_agent_impl.h"
#include "quobit/documents/ai_text_document.h"
#include "quobit/documents/path_text.h"
#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/logging.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/owned_chats.h"
#include "quobit/session/settings_owed_call_store.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/lines_from_utf8.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"
#include "utf/utf8.h"

#include <iterator>
#include <string_view>
#include <utility>

namespace quobit {

namespace {

using ai::openai::openai_agent_impl;

const wchar_t* const content_failure = L"Failed to load document content: ";
const wchar_t* const chat_load_failure = L"Can't load AI assistant session: ";
const wchar_t* const chat_create_failure = L"Can't create AI assistant session: ";
const wchar_t* const chat_update_failure = L"Can't update AI assistant session for document: ";
const wchar_t* const invalid_utf8 = L"the content is not valid UTF-8";

spdlog::logger* logger()
{
    return get_logger("documents/loading");
}

// Whether the service said that the chat is not there, or not the user's: only
// then is it replaced by a new one.
template <class T>
bool is_chat_gone(const async::async_result<T>& result)
{
    return result.status == 404 || result.status == 403 || result.code == "NOT_FOUND" || result.code == "FORBIDDEN";
}

} // namespace

loadable_ai_document::loadable_ai_document(const std::wstring& name, net::cloud_client& client,
                                           async::event_queue& queue, std::string chat_id, std::string conversation_id,
                                           std::optional<openai_settings> openai)
    : loadable_document(name, queue), client_(client), queue_(queue), chat_id_(std::move(chat_id)),
      conversation_id_(std::move(conversation_id)), openai_(std::move(openai))
{}

loadable_ai_document::~loadable_ai_document()
{
    elsewhere_check_.reset();
    reset_operation_.reset();
    pending_operation_.reset();
}

void loadable_ai_document::on_chat_id_changed(const std::string&) {}

std::string loadable_ai_document::read_chat_id()
{
    return chat_id_;
}

void loadable_ai_document::set_pending_operation(handle_type&& operation)
{
    pending_operation_ = std::move(operation);
}

void loadable_ai_document::on_content_loaded(const async::async_result<content_type>& result)
{
    if (!result.value) {
        on_text_loaded({result.error, std::nullopt});
        return;
    }
    on_text_loaded(decode(*result.value));
}

std::wstring loadable_ai_document::refusal_of(const content_type& content)
{
    // Judged as the decoding judges it, through a small buffer: no text of
    // a large file is held to find a stray byte in it.
    std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
    char16_t buffer[1024];
    while (!bytes.empty()) {
        const utf::utf8_decode_result step = utf::decode_utf8(bytes, buffer, std::size(buffer), true);
        if (step.malformed)
            return invalid_utf8;
        bytes.remove_prefix(step.bytes_read);
    }
    return {};
}

async::async_result<loadable_ai_document::decoded_text> loadable_ai_document::decode(const content_type& content)
{
    const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
    // Decoding would turn every stray byte into U+FFFD, and the next save
    // would write those over the file: such content is not opened at all.
    decoded_text decoded;
    auto lines = text::lines_from_utf8(bytes, &decoded.line_ends);
    if (!lines)
        return {invalid_utf8, std::nullopt};
    decoded.lines = std::move(*lines);
    return {std::wstring(), std::move(decoded)};
}

void loadable_ai_document::on_text_loaded(async::async_result<decoded_text>&& result)
{
    pending_operation_.reset();
    if (!result.value) {
        fail_load(content_failure + result.error);
        return;
    }
    lines_ = std::move(result.value->lines);
    content_line_ends_ = std::move(result.value->line_ends);
    // Whoever hears of the loaded document already finds its chat under way.
    chat_preparing_ = true;
    install_document();
    // A reset asked for in the meantime makes the chat instead.
    if (chat_preparing_)
        start_chat();
}

void loadable_ai_document::install_document()
{
    auto text = std::make_unique<text::text_document>();
    text->set_text(std::move(lines_));
    text->set_modified(false);
    // The lines now belong to the document; the load's freed buffers go
    // back to the system.
    lines_ = line_storage();
    return_free_memory();
    std::unique_ptr<ai_text_document> loaded_document =
        create_loaded_document(std::move(text), nullptr, history_type());
    set_loaded_document(std::move(loaded_document));
}

bool loadable_ai_document::is_chat_pending() const
{
    return get_loaded_document() && (chat_preparing_ || resetting_);
}

void loadable_ai_document::retry_chat()
{
    auto* loaded_document = dynamic_cast<ai_text_document*>(get_loaded_document());
    if (!loaded_document || loaded_document->get_agent() || chat_preparing_ || resetting_)
        return;
    begin_chat();
    chat_changed();
    if (chat_preparing_)
        start_chat();
}

void loadable_ai_document::begin_chat()
{
    chat_preparing_ = true;
    chat_log_error_.reset();
    chat_elsewhere_ = false;
    elsewhere_check_.reset();
}

void loadable_ai_document::start_chat()
{
    if (openai_) {
        start_openai_chat();
        return;
    }
    // Another program may have given the document another chat meanwhile.
    chat_id_ = read_chat_id();
    if (chat_id_.empty()) {
        start_chat_create();
        return;
    }
    if (const std::error_code refused = take_chat(chat_id_)) {
        fail_refused(refused);
        return;
    }
    start_existing_chat_load(utf8_to_wide(chat_id_));
}

std::error_code loadable_ai_document::take_chat(const std::string& chat_id)
{
    if (!owed_settings_)
        return {};
    std::error_code refused;
    std::shared_ptr<ai::owed_calls> owned = owned_chats::take(*owed_settings_, chat_id, &refused);
    if (!owned)
        return refused;
    owned_chat_ = std::move(owned);
    return {};
}

std::wstring loadable_ai_document::refusal_text(const std::error_code& refused) const
{
    if (refused == std::errc::device_or_resource_busy)
        return chat_elsewhere;
    return L"its lock can't be taken in \"" + path_to_wide(owed_settings_->get_lock_folder()) + L"\": "
        + utf8_to_wide(refused.message());
}

void loadable_ai_document::fail_refused(const std::error_code& refused)
{
    if (refused == std::errc::device_or_resource_busy) {
        fail_elsewhere();
        return;
    }
    // The lock folder is not the user's own: the chat is not talked to from
    // here until the user has put it right and tries again.
    fail_chat(chat_open_failure, refusal_text(refused));
}

void loadable_ai_document::fail_elsewhere()
{
    logger()->info("the document's AI assistant session {} is open in another program, waiting for it", chat_id_);
    owned_chat_.reset();
    chat_elsewhere_ = true;
    fail_chat(chat_open_failure, chat_elsewhere);
    elsewhere_check_ = queue_.post_action_delayed(elsewhere_check_interval, [this] { check_elsewhere(); });
}

void loadable_ai_document::check_elsewhere()
{
    elsewhere_check_.reset();
    if (!chat_elsewhere_)
        return;
    // Only a free chat starts a new attempt, which the chat panel shows: one
    // still owned elsewhere is looked at again in silence.
    if (!chat_preparing_ && !resetting_ && owed_settings_ && !chat_id_.empty()) {
        std::error_code refused;
        if (std::shared_ptr<ai::owed_calls> owned = owned_chats::take(*owed_settings_, chat_id_, &refused)) {
            owned_chat_ = std::move(owned);
            retry_chat();
            return;
        }
        // No longer another program's, yet not to be had: the attempt tells why.
        if (refused != std::errc::device_or_resource_busy) {
            retry_chat();
            return;
        }
    }
    elsewhere_check_ = queue_.post_action_delayed(elsewhere_check_interval, [this] { check_elsewhere(); });
}

void loadable_ai_document::start_existing_chat_load(const std::wstring& chat_id)
{
    pending_operation_ = client_.get_chat_log(
        chat_id, [this, chat_id](const async::async_result<history_type>& result) { on_chat_loaded(chat_id, result); });
}

void loadable_ai_document::on_chat_loaded(const std::wstring& chat_id, const async::async_result<history_type>& result)
{
    pending_operation_.reset();
    if (!result.value) {
        if (!is_chat_gone(result)) {
            // The service may answer again later: the document keeps its chat.
            fail_chat(chat_load_failure, result.error);
            return;
        }
        logger()->warn("the document's AI assistant session {} is gone, starting a new one: {}", wide_to_utf8(chat_id),
                       wide_to_utf8(result.error));
        chat_log_error_ = result.error;
        // The chat is gone for good, and what it owed the service with it.
        if (owed_settings_ && owned_chat_)
            owed_settings_->remove(settings_owed_call_store::key_of(wide_to_utf8(chat_id)));
        start_chat_create();
        return;
    }
    history_type history = *result.value;
    complete_chat(std::make_unique<cloud_agent_impl>(client_, std::wstring(chat_id)), std::move(history));
}

void loadable_ai_document::start_chat_create()
{
    pending_operation_ =
        client_.create_chat([this](const async::async_result<std::wstring>& result) { on_chat_created(result); });
}

void loadable_ai_document::on_chat_created(const async::async_result<std::wstring>& result)
{
    pending_operation_.reset();
    if (!result.value) {
        fail_chat(chat_create_failure, result.error);
        return;
    }
    const std::wstring chat_id = *result.value;
    pending_operation_ = update_chat_id(
        chat_id, [this, chat_id](const async::async_result<bool>& updated) { on_chat_id_updated(chat_id, updated); });
}

void loadable_ai_document::on_chat_id_updated(const std::wstring& chat_id, const async::async_result<bool>& result)
{
    pending_operation_.reset();
    if (!result.value) {
        // The new chat stays on the service, tied to no document.
        fail_chat(chat_update_failure, result.error);
        return;
    }
    chat_id_ = wide_to_utf8(chat_id);
    // A new chat is no other program's, but its lock folder may be refused.
    if (const std::error_code refused = take_chat(chat_id_)) {
        fail_refused(refused);
        return;
    }
    complete_chat(std::make_unique<cloud_agent_impl>(client_, std::wstring(chat_id)), history_type());
}

void loadable_ai_document::start_openai_chat()
{
    if (!conversation_id_.empty()) {
        complete_chat(std::make_unique<openai_agent_impl>(openai_->get_client(), queue_, openai_->get_key(),
                                                          openai_->get_model(), conversation_id_),
                      history_type());
        return;
    }
    pending_operation_ = openai_agent_impl::start_new_conversation(
        openai_->get_client(), queue_, openai_->get_key(), openai_->get_model(),
        [this](async::async_result<std::unique_ptr<openai_agent_impl>>&& result) {
            pending_operation_.reset();
            if (!result.value) {
                fail_chat(chat_create_failure, result.error);
                return;
            }
            std::unique_ptr<openai_agent_impl> impl = std::move(*result.value);
            conversation_id_ = impl->get_conversation_id();
            on_chat_id_changed(conversation_id_);
            complete_chat(std::move(impl), history_type());
        });
}

void loadable_ai_document::complete_chat(std::unique_ptr<ai::agent_impl>&& impl, history_type&& history)
{
    chat_preparing_ = false;
    chat_log_error_.reset();
    replace_agent(std::move(impl), std::move(history));
    chat_changed();
}

void loadable_ai_document::fail_chat(const std::wstring& prefix, const std::wstring& error)
{
    std::wstring message = prefix + error;
    if (chat_log_error_) {
        logger()->warn("can't start a new AI assistant session either: {}", wide_to_utf8(error));
        message = chat_load_failure + *chat_log_error_;
        chat_log_error_.reset();
    }
    logger()->warn("the document stays without AI assistant: {}", wide_to_utf8(message));
    chat_preparing_ = false;
    // A document without an agent keeps no other program from the chat.
    owned_chat_.reset();
    if (auto* loaded_document = dynamic_cast<ai_text_document*>(get_loaded_document()))
        loaded_document->set_agent_error(std::move(message));
    chat_changed();
}

void loadable_ai_document::reset_chat(reset_failure on_failure)
{
    reset_failure_ = std::move(on_failure);
    // The new chat takes the place of one still being made for the loaded
    // document; before that, the loading chain is the content load and stays.
    if (chat_preparing_) {
        pending_operation_.reset();
        chat_preparing_ = false;
        chat_log_error_.reset();
    }
    resetting_ = true;
    if (openai_) {
        // The user chose the OpenAI service: the document's text must not go
        // to the cloud service, so a new conversation takes the old one's place.
        reset_operation_ = openai_agent_impl::start_new_conversation(
            openai_->get_client(), queue_, openai_->get_key(), openai_->get_model(),
            [this](async::async_result<std::unique_ptr<openai_agent_impl>>&& result) {
                reset_operation_.reset();
                if (!result.value) {
                    complete_reset(nullptr, chat_create_failure, result.error);
                    return;
                }
                std::unique_ptr<openai_agent_impl> impl = std::move(*result.value);
                conversation_id_ = impl->get_conversation_id();
                on_chat_id_changed(conversation_id_);
                complete_reset(std::move(impl));
            });
        return;
    }
    reset_operation_ =
        client_.create_chat([this](const async::async_result<std::wstring>& result) { on_reset_chat_created(result); });
}

void loadable_ai_document::on_reset_chat_created(const async::async_result<std::wstring>& result)
{
    reset_operation_.reset();
    if (!result.value) {
        complete_reset(nullptr, chat_create_failure, result.error);
        return;
    }
    const std::wstring chat_id = *result.value;
    reset_operation_ = update_chat_id(chat_id, [this, chat_id](const async::async_result<bool>& updated) {
        on_reset_chat_id_updated(chat_id, updated);
    });
}

void loadable_ai_document::on_reset_chat_id_updated(const std::wstring& chat_id,
                                                    const async::async_result<bool>& result)
{
    reset_operation_.reset();
    if (!result.value) {
        complete_reset(nullptr, chat_update_failure, result.error);
        return;
    }
    const std::string new_chat_id = wide_to_utf8(chat_id);
    std::shared_ptr<ai::owed_calls> owned;
    std::error_code refused;
    if (owed_settings_ && !(owned = owned_chats::take(*owed_settings_, new_chat_id, &refused))) {
        complete_reset(nullptr, chat_open_failure, refusal_text(refused));
        return;
    }
    // The old chat is left for good: what it owed goes with it, unless
    // another program owns it and keeps it.
    if (owned_chat_ && !chat_id_.empty())
        owed_settings_->remove(settings_owed_call_store::key_of(chat_id_));
    chat_id_ = new_chat_id;
    owned_chat_ = std::move(owned);
    complete_reset(std::make_unique<cloud_agent_impl>(client_, std::wstring(chat_id)));
}

void loadable_ai_document::complete_reset(std::unique_ptr<ai::agent_impl>&& impl, const std::wstring& prefix,
                                          const std::wstring& error)
{
    resetting_ = false;
    const bool failed = !impl;
    const reset_failure on_failure = std::exchange(reset_failure_, nullptr);
    auto* loaded_document = dynamic_cast<ai_text_document*>(get_loaded_document());
    if (impl) {
        chat_elsewhere_ = false;
        elsewhere_check_.reset();
        if (loaded_document && chat_preparing_) {
            // A chat made for the document while loading would replace the new one.
            pending_operation_.reset();
            chat_preparing_ = false;
            chat_log_error_.reset();
        }
        replace_agent(std::move(impl), history_type());
    } else {
        logger()->warn("can't start a new AI assistant session: {}{}", wide_to_utf8(prefix), wide_to_utf8(error));
        // A document whose chat was given up for this reset has nothing else.
        if (loaded_document && !loaded_document->get_agent() && !chat_preparing_) {
            if (!chat_elsewhere_)
                loaded_document->set_agent_error(prefix + error);
            owned_chat_.reset();
        }
    }
    chat_changed();
    if (failed && on_failure)
        on_failure(error);
}

void loadable_ai_document::replace_agent(std::unique_ptr<ai::agent_impl>&& impl, history_type&& history)
{
    auto* loaded_document = dynamic_cast<ai_text_document*>(get_loaded_document());
    if (!loaded_document)
        return;
    // An OpenAI conversation is new at every opening: it owes nothing from
    // before. A cloud chat has one list of what it owes, whichever tab holds it.
    std::shared_ptr<ai::owed_calls> owed;
    if (dynamic_cast<const cloud_agent_impl*>(impl.get()))
        owed = owned_chat_;
    auto agent = std::make_unique<text::text_agent>(std::move(impl), queue_, loaded_document->get_text_document(),
                                                    text::doc_access_mode::read, std::move(owed));
    loaded_document->set_agent(std::move(agent), std::move(history));
}

} // namespace quobit
