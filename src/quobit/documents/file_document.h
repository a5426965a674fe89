#pragma once

#include "quobit/documents/document.h"
#include "quobit/documents/liveness_token.h"
#include "quobit/platform/file_identity.h"

#include <boost/signals2/signal.hpp>

#include <filesystem>
#include <string>
#include <utility>

namespace quobit {

// Facet of a document stored as a local file. A document that has never been
// saved has an empty path and shows the name it was given.
class file_document : public virtual document {
public:
    // A save under a new path succeeded: the document moved `from` there
    // (`to`). Emitted before name_changed.
    boost::signals2::signal<void(const std::filesystem::path& from, const std::filesystem::path& to)> moved;

    // The name while there is no path; else the path's file name; else (a
    // path ending with a separator, or a root) the whole native path.
    std::wstring get_name() const override;
    ~file_document() override;

    // Writes the document's content to `path`.
    virtual handle_type save_file(const std::filesystem::path& path, const save_completion& completion) = 0;

    // Saves to `new_path`; on success the document moves there, and
    // name_changed is emitted when the shown name changed. A failed save
    // changes nothing. The completion gets the result in every case, even when
    // the document is gone by then.
    handle_type save_as(const std::filesystem::path& new_path, const save_completion& completion);

    const std::filesystem::path& get_path() const { return path_; }

    // The file the document was last read from or written to, told apart
    // from every other file whatever name or link leads there; nothing known
    // before either.
    const platform::file_identity& get_identity() const { return identity_; }
    void set_identity(platform::file_identity identity) { identity_ = std::move(identity); }

protected:
    file_document(std::filesystem::path path, std::wstring name);

private:
    void on_saved_as(const std::filesystem::path& new_path);

    std::filesystem::path path_;
    std::wstring name_;
    platform::file_identity identity_;
    liveness_token token_;
};

} // namespace quobit
