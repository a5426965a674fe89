#include "quobit/session/loadable_file_ai_text_document.h"

#include "quobit/documents/file_ai_text_document.h"
#include "quobit/documents/path_text.h"
#include "quobit/platform/checked_path.h"
#include "quobit/platform/file_error.h"
#include "quobit/platform/native_file.h"
#include "quobit/runtime/string_converter.h"
#include "quobit/session/settings_key_segment.h"
#include "utf/qt_conversion.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <iomanip>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

namespace quobit {

namespace {

std::wstring display_name(const std::filesystem::path& path, const std::wstring& name)
{
    return path.empty() ? name : path_to_wide(path.filename());
}

std::string stored_chat_id(const std::filesystem::path& path, const settings_storage& settings)
{
    if (path.empty())
        return {};
    return settings.get<std::string>(loadable_file_ai_text_document::file_chat_id_key(path), std::string());
}

// The path as the standard library writes it to a text stream: quoted, with
// quotes and backslashes escaped.
std::string quoted(const std::filesystem::path& path)
{
    std::ostringstream out;
    out << std::quoted(path_to_utf8(path));
    return out.str();
}

std::mutex before_read_mutex;
std::function<void(const std::filesystem::path&)> before_read;

void run_before_read(const std::filesystem::path& path)
{
    std::function<void(const std::filesystem::path&)> hook;
    {
        std::lock_guard<std::mutex> lock(before_read_mutex);
        hook = before_read;
    }
    if (hook)
        hook(path);
}

} // namespace

void loadable_file_ai_text_document::set_before_read_for_testing(std::function<void(const std::filesystem::path&)> hook)
{
    std::lock_guard<std::mutex> lock(before_read_mutex);
    before_read = std::move(hook);
}

loadable_file_ai_text_document::loadable_file_ai_text_document(std::filesystem::path path, std::wstring name,
                                                               net::cloud_client& client, async::event_queue& queue,
                                                               settings_storage& settings,
                                                               std::optional<openai_settings> openai)
    : loadable_ai_document(display_name(path, name), client, queue, stored_chat_id(path, settings), std::string(),
                           std::move(openai)),
      queue_(queue), settings_(settings), path_(std::move(path)), name_(std::move(name))
{
    keep_owed_calls_in(settings);
    start_document_load();
}

loadable_file_ai_text_document::~loadable_file_ai_text_document() = default;

std::string loadable_file_ai_text_document::file_chat_id_key(const std::filesystem::path& path)
{
    constexpr bool backslash_separates = std::filesystem::path::preferred_separator == '\\';
    return "file_documents/" + settings_key_segment(path_to_utf8(path), backslash_separates) + "/chat_id";
}

void loadable_file_ai_text_document::start_document_load()
{
    if (path_.empty()) {
        // A new document: nothing to read.
        set_pending_operation(queue_.post_action([this] { on_text_loaded(decode(content_type())); }));
        return;
    }
    // A large file takes long to read and to decode: both run off the UI
    // thread, which stays free meanwhile; the lines come back through the
    // queue. The work holds a copy of the path and never this document, which
    // may be closed while the file loads.
    auto loaded = std::make_shared<load_outcome>();
    set_pending_operation(queue_.post_background(
        [path = path_, loaded](const std::atomic<bool>& stop) { *loaded = load_text(path, stop); },
        [this, loaded] {
            identity_ = std::move(loaded->identity);
            if (loaded->read_error)
                on_text_loaded({message_to_wide(*loaded->read_error), std::nullopt});
            else
                on_text_loaded(std::move(loaded->decoded));
        }));
}

loadable_file_ai_text_document::load_outcome loadable_file_ai_text_document::load_text(
    const std::filesystem::path& path, const std::atomic<bool>& stop)
{
    load_outcome outcome;
    try {
        // Known before the read: opening the file again under another name
        // or through a link selects this document.
        outcome.identity = platform::file_identity::of(QString::fromStdString(path_to_utf8(path)));
        const content_type content = read_file(path, stop, &outcome.identity);
        if (!stop)
            outcome.decoded = decode(content);
    } catch (const std::exception& e) {
        // A file that can't be read, or running out of memory for a huge one.
        outcome.read_error = e.what();
    }
    return outcome;
}

loadable_ai_document::content_type loadable_file_ai_text_document::read_file(const std::filesystem::path& path,
                                                                             const std::atomic<bool>& stop,
                                                                             platform::file_identity* identity)
{
    content_type bytes;
    if (path.empty())
        return bytes;
    run_before_read(path);
    const auto refused = [&path](const std::error_code& reason) {
        return std::runtime_error("Can't open file " + quoted(path) + ": " + reason.message());
    };
    // Resolved once, and read only from the file found there: a folder on
    // the way that someone swaps for a link meanwhile leads the read nowhere
    // else. A link that another user laid in a shared folder leads wherever
    // they chose, a private file of this user's among others: it is not
    // followed, whatever the machine's own setting, as a save through it is
    // not. A file that is gone (a deleted file among the recent ones), or
    // that the user may not reach (in another user's folder), is told with
    // the system's reason.
    platform::checked_path checked;
    if (const std::error_code unresolved = checked.resolve(utf::path_to_qstring(path)))
        throw refused(unresolved);
    if (!checked.exists())
        throw refused(std::make_error_code(std::errc::no_such_file_or_directory));
    // A folder, a pipe or a device holds no text to open, and opening a pipe
    // waits until something writes to it: such paths are refused unopened.
    switch (checked.status().kind) {
    case platform::file_kind::regular:
        break;
    case platform::file_kind::directory:
        throw std::runtime_error("Can't open file " + quoted(path) + ": it is a folder");
    default:
        throw std::runtime_error("Can't open file " + quoted(path) + ": it is not a regular file");
    }
    platform::native_file in;
    if (const std::error_code failed = in.open_to_read(checked))
        throw refused(failed);
    // A save in place by another of the user's programs holds the writer's
    // lock until the new text is whole on the disk, a moment: the read waits
    // for it, and holds the reader's lock meanwhile, rather than read the
    // start of one text over the rest of the other. A save that holds it for
    // longer than saves wait for each other is stuck, and the open says so
    // rather than wait on. Another program's lock of the whole file, held
    // for as long as it keeps the file open, holds up no read.
    const auto until = std::chrono::steady_clock::now() + platform::lock_wait;
    while (!stop && in.try_lock_to_read() == std::errc::device_or_resource_busy) {
        if (std::chrono::steady_clock::now() >= until)
            throw refused(platform::file_error::locked_by_another);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Read straight into the content, sized once from the file's size; a file
    // that grows meanwhile is read to its end all the same.
    platform::file_status opened;
    const bool sized = !in.status(opened);
    if (sized && identity)
        *identity = platform::file_identity::of(checked.path(), opened);
    constexpr std::size_t step = std::size_t(1) << 16;
    bytes.reserve((sized ? static_cast<std::size_t>(opened.size) : 0) + step);
    std::size_t size = 0;
    while (!stop) {
        const std::size_t room = std::max(bytes.capacity() - size, step);
        bytes.resize(size + room);
        std::size_t got = 0;
        if (const std::error_code failed = in.read(bytes.data() + size, room, got))
            throw std::runtime_error("Can't read file " + quoted(path) + ": " + failed.message());
        if (got == 0)
            break;
        size += got;
    }
    bytes.resize(size);
    return bytes;
}

std::unique_ptr<ai_text_document> loadable_file_ai_text_document::create_loaded_document(
    std::unique_ptr<text::text_document>&& text, std::unique_ptr<text::text_agent>&& agent,
    std::vector<net::cloud_client::chat_message>&& history)
{
    auto loaded = std::make_unique<file_ai_text_document>(path_, name_, queue_, std::move(text), std::move(agent),
                                                          std::move(history));
    moved_connection_ = loaded->moved.connect(
        [this](const std::filesystem::path& from, const std::filesystem::path& to) { on_moved(from, to); });
    // Saved with the line ends it was read with.
    loaded->set_line_ends(get_content_line_ends());
    loaded->set_identity(identity_);
    return loaded;
}

loadable_ai_document::handle_type loadable_file_ai_text_document::update_chat_id(const std::wstring& chat_id,
                                                                                 const update_completion& completion)
{
    if (!path_.empty())
        settings_.write(file_chat_id_key(path_), wide_to_utf8(chat_id));
    return queue_.post_action([completion] {
        if (completion)
            completion(async::async_result<bool>{std::wstring(), true});
    });
}

void loadable_file_ai_text_document::on_chat_id_changed(const std::string&) {}

std::string loadable_file_ai_text_document::read_chat_id()
{
    if (path_.empty())
        return get_chat_id();
    // Another program may have made the file's chat since this one read its
    // settings, or moved the chat to another path.
    settings_.sync();
    return settings_.get<std::string>(file_chat_id_key(path_), std::string());
}

void loadable_file_ai_text_document::on_moved(const std::filesystem::path& from, const std::filesystem::path& to)
{
    path_ = to;
    // An OpenAI conversation is not kept for a file; the cloud chat stays the old file's.
    const std::string& chat_id = get_chat_id();
    if (is_openai() || chat_id.empty() || to.empty())
        return;
    // Two tabs on one chat would each answer what the other's turn owes.
    if (!from.empty() && settings_.get<std::string>(file_chat_id_key(from), std::string()) == chat_id)
        settings_.remove(file_chat_id_key(from));
    settings_.write(file_chat_id_key(to), chat_id);
}

} // namespace quobit
