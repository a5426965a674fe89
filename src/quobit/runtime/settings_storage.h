#pragma once

#include <filesystem>
#include <string>

namespace quobit {

// Key-value store of the program's preferences and caches.
//
// Keys are UTF-8 with "/" between groups ("editor/font"). Every value is text:
// a narrow value is UTF-8, a wide value UTF-16 code units, and both are kept as
// the same kind of string, so a value written one way can be read the other.
// An empty value is a value; only `remove` takes keys away.
class settings_storage {
public:
    virtual ~settings_storage() = default;

    // True with the stored text (as UTF-8) when the key holds a value; false,
    // leaving `value` untouched, when it holds none.
    virtual bool read(const std::string& key, std::string& value) const = 0;
    // Replaces any earlier value under the key.
    virtual void write(const std::string& key, const std::string& value) = 0;
    // As the narrow `read`, with the stored text as UTF-16 code units.
    virtual bool read(const std::string& key, std::wstring& value) const = 0;
    virtual void write(const std::string& key, const std::wstring& value) = 0;
    // Removes the value under `key` and every key below it ("key/..."), as a
    // whole cached list goes at once. Keys that merely begin with the same
    // letters ("key_other") stay. An empty key removes nothing.
    virtual void remove(const std::string& key) = 0;

    // Several running programs of the user may share one store, each with a
    // view of its own. `sync` writes this program's changes to the shared
    // store, merged key by key with the others' under the store's own lock,
    // and reads theirs. Nothing for a store of this program alone.
    virtual void sync() {}
    // A folder of the store's own, beside it, where the programs that share
    // it keep the locks by which they take turns with its entries; empty for
    // a store of this program alone.
    virtual std::filesystem::path get_lock_folder() const { return {}; }

    // The value under `key`, or a copy of `default_value` when nothing is read.
    // Exists for std::string and std::wstring here, and for a list of records
    // where the record's own header declares it (settings_list.h): a list with
    // a missing count or entry yields the whole default, never part of the
    // stored list.
    template <typename T>
    T get(const std::string& key, const T& default_value) const;

protected:
    settings_storage() = default;
    settings_storage(const settings_storage&) = default;
    settings_storage& operator=(const settings_storage&) = default;
};

template <>
std::string settings_storage::get<std::string>(const std::string& key, const std::string& default_value) const;

template <>
std::wstring settings_storage::get<std::wstring>(const std::string& key, const std::wstring& default_value) const;

} // namespace quobit
