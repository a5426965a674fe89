#pragma once

#include "quobit/runtime/settings_storage.h"

#include <QString>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quobit::test {

// Settings storage in a map, for tests. Values are kept as text the way the Qt
// storage keeps them, so narrow and wide reads and writes mix as they do there.
// Besides the interface it lets a test look at, seed and remove raw values.
class in_memory_settings_storage : public virtual settings_storage {
public:
    bool read(const std::string& key, std::string& value) const override;
    void write(const std::string& key, const std::string& value) override;
    bool read(const std::string& key, std::wstring& value) const override;
    void write(const std::string& key, const std::wstring& value) override;

    bool contains(const std::string& key) const;
    // The stored text as UTF-8; no value when the key holds none.
    std::optional<std::string> value(const std::string& key) const;
    // Stores a raw value without counting it as a write.
    void set_value(const std::string& key, const std::string& utf8_value);
    // The key and every key below it, as the Qt storage removes them.
    void remove(const std::string& key) override;
    void clear();

    // Locks of the store's entries go to `folder`: two stores with one folder
    // stand for two programs that share their settings. None by default.
    void set_lock_folder(const std::filesystem::path& folder) { lock_folder_ = folder; }
    std::filesystem::path get_lock_folder() const override { return lock_folder_; }

    // Every key holding a value, in sorted order.
    std::vector<std::string> keys() const;
    // Number of `write` calls so far (seeding does not count).
    std::size_t write_count() const { return write_count_; }

private:
    std::map<std::string, QString> values_;
    std::size_t write_count_ = 0;
    std::filesystem::path lock_folder_;
};

} // namespace quobit::test
