/*
 * Turns the file layer's refusals and the system's errno into std::error_code values, so that
 * callers handle both alike. A file_error becomes a code through make_error_code, which pairs its
 * number with the one shared category; that category's message() later turns the number back into
 * text. write_refusal picks such a code from a file's kind.
 */
#include "quobit/platform/file_error.h"

#include <cerrno>
#include <string>

namespace quobit::platform {

namespace {

class category final : public std::error_category {
public:
    const char* name() const noexcept override { return "pelkora.file"; }

    std::string message(int value) const override
    {
        switch (static_cast<file_error>(value)) {
        case file_error::link_in_shared_folder:
            return "it leads through a link that another user made in a shared folder, which the system does not "
                   "follow";
        case file_error::named_pipe:
            return "it is a named pipe, not a regular file";
        case file_error::device:
            return "it is a device, not a regular file";
        case file_error::socket:
            return "it is a socket, not a regular file";
        case file_error::not_regular:
            // Shares the text after the switch with numbers that are no file_error, such as 0.
            break;
        case file_error::not_own_folder:
            return "it is a link or another user's folder, not a folder of the user's own";
        case file_error::locked_by_another:
            return "another program holds a lock on the file";
        case file_error::no_way_back:
            return "it may be written but not read, so no copy of its old text can be kept, and its file system "
                   "can't reserve room for the new text first";
        case file_error::changed_while_checked:
            return "its path changed while it was being opened or saved: a folder on its way, or the file itself, "
                   "was replaced";
        case file_error::replaced_while_saved:
            return "another program moved the file away, or put another file in its place, while it was being "
                   "saved";
        }
        return "it is not a regular file";
    }
};

} // namespace

const std::error_category& file_error_category()
{
    // Codes compare equal only when their categories are the same object, so there must be just
    // this one.
    static const category instance;
    return instance;
}

std::error_code make_error_code(file_error e)
{
    // The enumerators start at 1, as a code of value 0 would test as no error.
    return {static_cast<int>(e), file_error_category()};
}

std::error_code write_refusal(file_kind kind)
{
    switch (kind) {
    case file_kind::regular:
        return {};
    case file_kind::directory:
        return std::make_error_code(std::errc::is_a_directory);
    case file_kind::named_pipe:
        return file_error::named_pipe;
    case file_kind::device:
        return file_error::device;
    case file_kind::socket:
        return file_error::socket;
    // A link gets here only when its status was taken without following it.
    case file_kind::link:
    case file_kind::other:
        break;
    }
    return file_error::not_regular;
}

std::error_code last_system_error()
{
    // Callers clear errno before the system call, so 0 means that the call gave no reason: a write
    // that returns 0 bytes becomes EIO, not a code that reads as success.
    const int reason = errno;
    return std::error_code(reason == 0 ? EIO : reason, std::generic_category());
}

} // namespace quobit::platform
