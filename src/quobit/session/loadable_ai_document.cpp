#include "quobit/session/loadable_ai_document.h"

#include "quobit/ai/openai/openai_agent_impl.h"
#include "quobit/documents/ai_text_document.h"
#include "quobit/net/cloud_agent_impl.h"
#include "quobit/runtime/heap_policy.h"
#include "quobit/runtime/logging.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/text/doc_access_mode.h"
#include "quobit/text/lines_from_utf8.h"
#include "quobit/text/text_agent.h"
#include "quobit/text/text_document.h"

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

} // namespace

loadable_ai_document::loadable_ai_document(const std::wstring& name, net::cloud_client& client,
                                           async::event_queue& queue, std::string chat_id, std::string conversation_id,
                                           std::optional<openai_settings> openai)
    : loadable_document(name, queue), client_(client), queue_(queue), chat_id_(std::move(chat_id)),
      conversation_id_(std::move(conversation_id)), openai_(std::move(openai))
{}

loadable_ai_document::~loadable_ai_document()
{
    reset_operation_.reset();
    pending_operation_.reset();
}

void loadable_ai_document::on_chat_id_changed(const std::string&) {}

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

async::async_result<loadable_ai_document::line_storage> loadable_ai_document::decode(const content_type& content)
{
    const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
    // Decoding would turn every stray byte into U+FFFD, and the next save
    // would write those over the file: such content is not opened at all.
    auto lines = text::lines_from_utf8(bytes);
    if (!lines)
        return {invalid_utf8, std::nullopt};
    return {std::wstring(), std::move(*lines)};
}

void loadable_ai_document::on_text_loaded(async::async_result<line_storage>&& result)
{
    pending_operation_.reset();
    if (!result.value) {
        fail_load(content_failure + result.error);
        return;
    }
    lines_ = std::move(*result.value);
    if (openai_)
        start_openai_chat();
    else if (!chat_id_.empty())
        start_existing_chat_load(utf8_to_wide(chat_id_));
    else
        start_chat_create();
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
        logger()->warn("can't load the document's AI assistant session {}, starting a new one: {}",
                       wide_to_utf8(chat_id), wide_to_utf8(result.error));
        chat_log_error_ = result.error;
        start_chat_create();
        return;
    }
    history_type history = *result.value;
    complete_cloud_chat(chat_id, std::move(history));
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
    complete_cloud_chat(chat_id, history_type());
}

void loadable_ai_document::fail_chat(const std::wstring& prefix, const std::wstring& error)
{
    if (chat_log_error_) {
        logger()->warn("can't start a new AI assistant session either: {}", wide_to_utf8(error));
        fail_load(chat_load_failure + *chat_log_error_);
        return;
    }
    fail_load(prefix + error);
}

void loadable_ai_document::complete_cloud_chat(const std::wstring& chat_id, history_type&& history)
{
    complete_load(std::make_unique<cloud_agent_impl>(client_, std::wstring(chat_id)), std::move(history));
}

void loadable_ai_document::start_openai_chat()
{
    if (!conversation_id_.empty()) {
        complete_load(std::make_unique<openai_agent_impl>(openai_->get_client(), queue_, openai_->get_key(),
                                                          openai_->get_model(), conversation_id_),
                      history_type());
        return;
    }
    pending_operation_ = openai_agent_impl::start_new_conversation(
        openai_->get_client(), queue_, openai_->get_key(), openai_->get_model(),
        [this](async::async_result<std::unique_ptr<openai_agent_impl>>&& result) {
            pending_operation_.reset();
            if (!result.value) {
                fail_load(chat_create_failure + result.error);
                return;
            }
            std::unique_ptr<openai_agent_impl> impl = std::move(*result.value);
            conversation_id_ = impl->get_conversation_id();
            on_chat_id_changed(conversation_id_);
            complete_load(std::move(impl), history_type());
        });
}

void loadable_ai_document::complete_load(std::unique_ptr<ai::agent_impl>&& impl, history_type&& history)
{
    auto text = std::make_unique<text::text_document>();
    auto agent = std::make_unique<text::text_agent>(std::move(impl), queue_, *text, text::doc_access_mode::read);
    text->set_text(std::move(lines_));
    text->set_modified(false);
    // The lines now belong to the document; the load's freed buffers go
    // back to the system.
    lines_ = line_storage();
    return_free_memory();
    std::unique_ptr<ai_text_document> loaded_document =
        create_loaded_document(std::move(text), std::move(agent), std::move(history));
    set_loaded_document(std::move(loaded_document));
}

void loadable_ai_document::reset_chat()
{
    if (openai_) {
        // The user chose the OpenAI service: the document's text must not go
        // to the cloud service, so a new conversation takes the old one's place.
        reset_operation_ = openai_agent_impl::start_new_conversation(
            openai_->get_client(), queue_, openai_->get_key(), openai_->get_model(),
            [this](async::async_result<std::unique_ptr<openai_agent_impl>>&& result) {
                reset_operation_.reset();
                if (result.value) {
                    std::unique_ptr<openai_agent_impl> impl = std::move(*result.value);
                    conversation_id_ = impl->get_conversation_id();
                    on_chat_id_changed(conversation_id_);
                    replace_agent(std::move(impl));
                } else {
                    logger()->warn("can't start a new AI assistant session: {}", wide_to_utf8(result.error));
                }
                chat_changed();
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
        logger()->warn("can't start a new AI assistant session: {}", wide_to_utf8(result.error));
        chat_changed();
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
    if (result.value) {
        chat_id_ = wide_to_utf8(chat_id);
        replace_agent(std::make_unique<cloud_agent_impl>(client_, std::wstring(chat_id)));
    } else {
        logger()->warn("can't record the new AI assistant session with the document: {}", wide_to_utf8(result.error));
    }
    chat_changed();
}

void loadable_ai_document::replace_agent(std::unique_ptr<ai::agent_impl>&& impl)
{
    auto* loaded_document = dynamic_cast<ai_text_document*>(get_loaded_document());
    if (!loaded_document)
        return;
    auto agent = std::make_unique<text::text_agent>(std::move(impl), queue_, loaded_document->get_text_document(),
                                                    text::doc_access_mode::read);
    loaded_document->set_agent(std::move(agent), history_type());
}

} // namespace quobit
