/*
 * Both `write` overloads turn their text into a QString before storing it, and the readers convert
 * it back, so narrow bytes that are not valid UTF-8 come back changed. The map's sorted order is
 * what lets `remove` find a subtree as one unbroken run of keys.
 */
#include "support/in_memory_settings_storage.h"

#include "utf/qt_conversion.h"

namespace quobit::test {

namespace {

QString from_utf8(const std::string& text)
{
    // Passing the size keeps text after an embedded NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

bool in_memory_settings_storage::read(const std::string& key, std::string& value) const
{
    const auto found = values_.find(key);
    // A missing key leaves `value` untouched, so a default the caller put there survives.
    if (found == values_.end())
        return false;
    value = found->second.toStdString();
    return true;
}

void in_memory_settings_storage::write(const std::string& key, const std::string& value)
{
    ++write_count_;
    values_[key] = from_utf8(value);
}

bool in_memory_settings_storage::read(const std::string& key, std::wstring& value) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return false;
    value = utf::to_wstring(found->second);
    return true;
}

void in_memory_settings_storage::write(const std::string& key, const std::wstring& value)
{
    ++write_count_;
    values_[key] = utf::to_qstring(value);
}

bool in_memory_settings_storage::contains(const std::string& key) const
{
    return values_.count(key) != 0;
}

std::optional<std::string> in_memory_settings_storage::value(const std::string& key) const
{
    const auto found = values_.find(key);
    if (found == values_.end())
        return std::nullopt;
    return found->second.toStdString();
}

void in_memory_settings_storage::set_value(const std::string& key, const std::string& utf8_value)
{
    values_[key] = from_utf8(utf8_value);
}

void in_memory_settings_storage::remove(const std::string& key)
{
    if (key.empty())
        return;
    const std::string prefix = key + "/";
    values_.erase(key);
    // Removing "a" also erases "a/b" and "a/c/d" but keeps "a-b", which sorts before "a/", and
    // "ab", which sorts after the run. The slash in the prefix is what spares such siblings.
    auto it = values_.lower_bound(prefix);
    while (it != values_.end() && it->first.compare(0, prefix.size(), prefix) == 0)
        it = values_.erase(it);
}

void in_memory_settings_storage::clear()
{
    // The write count and the lock folder stay as they are.
    values_.clear();
}

std::vector<std::string> in_memory_settings_storage::keys() const
{
    std::vector<std::string> result;
    result.reserve(values_.size());
    for (const auto& entry : values_)
        result.push_back(entry.first);
    return result;
}

} // namespace quobit::test
