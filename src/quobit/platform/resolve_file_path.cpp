#include "quobit/platform/resolve_file_path.h"

#include "utf/qt_conversion.h"

#include <filesystem>

namespace quobit::platform {

namespace {

namespace fs = std::filesystem;

// Links that lead on for longer than this go round in a circle (the system
// stops at the same depth).
constexpr int max_link_depth = 40;

// The folder `path` lies in, with every link in it resolved.
std::error_code real_folder_of(const fs::path& path, fs::path& folder)
{
    fs::path parent = path.parent_path();
    if (parent.empty())
        parent = fs::path(".");
    std::error_code failed;
    folder = fs::canonical(parent, failed);
    return failed;
}

} // namespace

std::error_code resolve_file_path(const QString& path, QString& resolved)
{
    // Never cleaned as text: "link/.." is where the link's target's parent is.
    fs::path current = utf::to_path(path);
    for (int depth = 0; depth <= max_link_depth; ++depth) {
        std::error_code failed;
        const fs::file_status status = fs::symlink_status(current, failed);
        if (!failed && fs::is_symlink(status)) {
            const fs::path target = fs::read_symlink(current, failed);
            if (failed)
                return failed;
            if (target.is_absolute()) {
                current = target;
                continue;
            }
            fs::path folder;
            if (const std::error_code missing = real_folder_of(current, folder))
                return missing;
            current = folder / target;
            continue;
        }
        // No link (or nothing there yet): the name in its real folder.
        const fs::path name = current.filename();
        if (name.empty() || name == "." || name == "..") {
            const fs::path whole = fs::canonical(current, failed);
            if (failed)
                return failed;
            resolved = utf::path_to_qstring(whole);
            return {};
        }
        fs::path folder;
        if (const std::error_code missing = real_folder_of(current, folder))
            return missing;
        resolved = utf::path_to_qstring(folder / name);
        return {};
    }
    return std::make_error_code(std::errc::too_many_symbolic_link_levels);
}

} // namespace quobit::platform
