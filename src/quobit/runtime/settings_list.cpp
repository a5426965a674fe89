#include "quobit/runtime/settings_list.h"

#include <boost/lexical_cast/try_lexical_convert.hpp>

namespace quobit {

namespace {

// Converts the stored text into `value` with lexical_cast's rules. `value`
// changes only on success: a failed conversion may leave garbage in its
// target, so convert into a local first.
template <typename T>
bool read_number(const settings_storage& storage, const std::string& key, T& value)
{
    std::string text;
    if (!storage.read(key, text))
        return false;
    T converted{};
    if (!boost::conversion::try_lexical_convert(text, converted))
        return false;
    value = converted;
    return true;
}

} // namespace

bool read_settings_number(const settings_storage& storage, const std::string& key, int& value)
{
    return read_number(storage, key, value);
}

bool read_settings_number(const settings_storage& storage, const std::string& key, std::int64_t& value)
{
    return read_number(storage, key, value);
}

bool read_settings_number(const settings_storage& storage, const std::string& key, std::uint64_t& value)
{
    return read_number(storage, key, value);
}

bool read_settings_number(const settings_storage& storage, const std::string& key, bool& value)
{
    return read_number(storage, key, value);
}

std::string settings_entry_prefix(const std::string& key, std::uint64_t index)
{
    // Plain decimal digits whatever the global locale is.
    return key + "/" + std::to_string(index);
}

} // namespace quobit
