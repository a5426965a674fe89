#pragma once

#include "quobit/async/event_queue.h"
#include "quobit/net/cloud_client.h"
#include "quobit/platform/file_identity.h"
#include "quobit/runtime/settings_storage.h"
#include "quobit/session/loadable_ai_document.h"
#include "quobit/session/openai_settings.h"

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quobit {

// The loadable document of a local file, or of a new document without one
// (empty path). Becomes a file AI text document. Each file keeps its cloud chat
// across runs: the chat id is stored in the settings under a key made from the
// file's path, read when the file is opened and written when a new chat is
// made for it. Saved under a new path, the document takes its chat along: the
// record moves to the new path, and the old file, opened again, gets a chat of
// its own instead of a second tab on this one.
class loadable_file_ai_text_document : public loadable_ai_document {
public:
    // With a path the shown name is the path's file name and `name` is only
    // handed on; without one, `name` is shown. Starts loading at once: the
    // file is read and decoded off the UI thread, and its text handed on on a
    // later turn.
    loadable_file_ai_text_document(std::filesystem::path path, std::wstring name, net::cloud_client& client,
                                   async::event_queue& queue, settings_storage& settings,
                                   std::optional<openai_settings> openai);
    ~loadable_file_ai_text_document() override;

    // "file_documents/" + the path's native string in UTF-8 + "/chat_id", where
    // only what the settings store would merge or drop is escaped: every path
    // has a key of its own, and ordinary paths keep their plain form.
    static std::string file_chat_id_key(const std::filesystem::path& path);

    // For tests: runs on the loading thread before a file is read, standing in
    // for a read that takes long (a large file, a slow share). Empty: none.
    static void set_before_read_for_testing(std::function<void(const std::filesystem::path&)> hook);

    // The file's bytes; throws with the error text of a path that is no
    // regular file, that leads through a link another user laid in a shared
    // folder, that changed while it was opened (a folder on its way swapped),
    // that a save in place still writes after `platform::lock_wait`, or of a
    // failed read. Another program's lock of the file holds up no read. The path is resolved once and the bytes read from
    // the file found there, never through the path again. Opening a file and
    // uploading one read through it, off the UI thread: what the one refuses
    // the other refuses too. `stop` ends it early, with what was read so far.
    // `identity`, where given, becomes that of the file read.
    static content_type read_file(const std::filesystem::path& path, const std::atomic<bool>& stop,
                                  platform::file_identity* identity = nullptr);

protected:
    std::unique_ptr<ai_text_document> create_loaded_document(
        std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
        std::vector<net::cloud_client::chat_message>&& history) override;
    // Stores the id under the path's key (nothing for a new document); always
    // reports success, on a later turn.
    handle_type update_chat_id(const std::wstring& chat_id, const update_completion& completion) override;
    // An OpenAI conversation is not kept for a file.
    void on_chat_id_changed(const std::string& conversation_id) override;
    // What the settings, as every running program has left them, hold for
    // the file's path; the chat it has for a new document.
    std::string read_chat_id() override;

private:
    void start_document_load();
    // The loaded document was saved under a new path: its chat goes with it.
    void on_moved(const std::filesystem::path& from, const std::filesystem::path& to);
    // What a load hands back: the decoded text (or why the content is
    // refused), or why the file could not be read. The read error stays UTF-8
    // until it reaches the UI thread: a read that never returns is left
    // behind when the program ends, and must not need its string converter.
    struct load_outcome {
        async::async_result<decoded_text> decoded;
        std::optional<std::string> read_error;
        // The file that was read.
        platform::file_identity identity;
    };
    // The lines of the file at `path` (none for an empty path), or why there
    // are none. Runs off the UI thread: it touches nothing but the file;
    // `stop` ends it early.
    static load_outcome load_text(const std::filesystem::path& path, const std::atomic<bool>& stop);

    async::event_queue& queue_;
    settings_storage& settings_;
    // Where the file is now: its path at opening, until it is saved elsewhere.
    std::filesystem::path path_;
    std::wstring name_;
    // The file the load read, handed on to the loaded document.
    platform::file_identity identity_;
    boost::signals2::scoped_connection moved_connection_;
};

} // namespace quobit
