#include "quobit/platform/windows_link.h"

#if defined(_WIN32)

#include "quobit/platform/file_error.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

namespace quobit::platform {

namespace {

std::error_code system_error_of(DWORD reason)
{
    return {static_cast<int>(reason), std::system_category()};
}

// The start of a link's reparse data, as the system lays it out: the tag,
// the length of what follows and a reserved word, then where the two names
// lie (in bytes, from the start of the names) and how long they are. A
// symbolic link has a word of flags before the names; a junction has none.
struct link_data_head {
    DWORD tag;
    WORD data_length;
    WORD reserved;
    WORD substitute_offset;
    WORD substitute_length;
    WORD print_offset;
    WORD print_length;
};

// A symbolic link's flag: its text is relative to the link's folder.
constexpr DWORD relative_link = 1;

bool is_link_tag(DWORD tag)
{
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

bool starts_with(const std::wstring& text, const wchar_t* start)
{
    return text.rfind(start, 0) == 0;
}

// The system's own name of a target ("\??\C:\folder", or for a share
// "\??\UNC\server\share") as the usual calls take it.
std::wstring usual_path(std::wstring name)
{
    if (!starts_with(name, L"\\??\\"))
        return name;
    name.erase(0, 4);
    if (starts_with(name, L"UNC\\"))
        return L"\\\\" + name.substr(4);
    return name;
}

// The tag and target of the reparse point of `handle`; a tag of 0 where it
// has none.
std::error_code read_reparse_data(HANDLE handle, DWORD& tag, std::wstring& target, bool& relative)
{
    tag = 0;
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(), static_cast<DWORD>(data.size()),
                         &got, nullptr)) {
        const DWORD reason = GetLastError();
        return reason == ERROR_NOT_A_REPARSE_POINT ? std::error_code() : system_error_of(reason);
    }
    link_data_head head{};
    if (got < sizeof head)
        return system_error_of(ERROR_INVALID_REPARSE_DATA);
    std::memcpy(&head, data.data(), sizeof head);
    tag = head.tag;
    if (!is_link_tag(tag))
        return {};
    std::size_t names = sizeof head;
    DWORD flags = 0;
    if (tag == IO_REPARSE_TAG_SYMLINK) {
        if (got < names + sizeof flags)
            return system_error_of(ERROR_INVALID_REPARSE_DATA);
        std::memcpy(&flags, data.data() + names, sizeof flags);
        names += sizeof flags;
    }
    const std::size_t start = names + head.substitute_offset;
    if (start + head.substitute_length > got || head.substitute_length % sizeof(wchar_t) != 0)
        return system_error_of(ERROR_INVALID_REPARSE_DATA);
    target.assign(head.substitute_length / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), data.data() + start, head.substitute_length);
    relative = (flags & relative_link) != 0;
    return {};
}

} // namespace

std::error_code read_windows_link(const std::filesystem::path& path, bool& is_link, std::filesystem::path& target)
{
    is_link = false;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return system_error_of(GetLastError());
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return {};
    const HANDLE handle =
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return system_error_of(GetLastError());
    DWORD tag = 0;
    std::wstring text;
    bool relative = false;
    const std::error_code failed = read_reparse_data(handle, tag, text, relative);
    CloseHandle(handle);
    if (failed || !is_link_tag(tag))
        return failed;
    // A junction that names a volume rather than a folder is that volume
    // mounted here: entered as a folder.
    if (tag == IO_REPARSE_TAG_MOUNT_POINT && starts_with(text, L"\\??\\Volume{"))
        return {};
    is_link = true;
    target = relative ? std::filesystem::path(text) : std::filesystem::path(usual_path(text));
    return {};
}

std::error_code is_windows_link(void* handle, bool& is_link)
{
    is_link = false;
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(static_cast<HANDLE>(handle), FileAttributeTagInfo, &info, sizeof info))
        return system_error_of(GetLastError());
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 || !is_link_tag(info.ReparseTag))
        return {};
    if (info.ReparseTag == IO_REPARSE_TAG_SYMLINK)
        is_link = true;
    else {
        DWORD tag = 0;
        std::wstring text;
        bool relative = false;
        if (const std::error_code failed = read_reparse_data(static_cast<HANDLE>(handle), tag, text, relative))
            return failed;
        is_link = !starts_with(text, L"\\??\\Volume{");
    }
    return {};
}

std::error_code reopen_as_the_system_does(void*& handle, const std::filesystem::path& path, unsigned long access,
                                          unsigned long share)
{
    FILE_ATTRIBUTE_TAG_INFO info{};
    if (!GetFileInformationByHandleEx(static_cast<HANDLE>(handle), FileAttributeTagInfo, &info, sizeof info))
        return system_error_of(GetLastError());
    if ((info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return {};
    if (is_link_tag(info.ReparseTag))
        return file_error::changed_while_checked;
    const HANDLE again =
        CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (again == INVALID_HANDLE_VALUE)
        return system_error_of(GetLastError());
    // The same file, not one put in its place between the two openings.
    BY_HANDLE_FILE_INFORMATION first{};
    BY_HANDLE_FILE_INFORMATION second{};
    if (!GetFileInformationByHandle(static_cast<HANDLE>(handle), &first) || !GetFileInformationByHandle(again, &second)
        || first.dwVolumeSerialNumber != second.dwVolumeSerialNumber || first.nFileIndexHigh != second.nFileIndexHigh
        || first.nFileIndexLow != second.nFileIndexLow) {
        CloseHandle(again);
        return file_error::changed_while_checked;
    }
    CloseHandle(static_cast<HANDLE>(handle));
    handle = again;
    return {};
}

} // namespace quobit::platform

#endif
