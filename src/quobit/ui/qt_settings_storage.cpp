/*
 * Keeps narrow and wide strings in one QSettings object, crossing into and out of QString on each
 * access. Both forms share the same entries, so text written through one overload can be read
 * through the other.
 */
#include "quobit/ui/qt_settings_storage.h"

#include "utf/qt_conversion.h"

#include <QVariant>

namespace quobit::ui {

namespace {

QString to_key(const std::string& key)
{
    // The explicit length keeps a key with an embedded null character whole.
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

} // namespace

qt_settings_storage::qt_settings_storage() = default;

qt_settings_storage::qt_settings_storage(const QString& ini_file_path) : settings_(ini_file_path, QSettings::IniFormat)
{}

qt_settings_storage::~qt_settings_storage() = default;

bool qt_settings_storage::read(const std::string& key, std::string& value) const
{
    // An invalid variant means that the key has no entry: `value` then keeps what the caller put
    // there, so a default set beforehand survives. An entry holding an empty string counts as
    // found.
    const QVariant stored = settings_.value(to_key(key));
    if (!stored.isValid())
        return false;
    value = stored.toString().toStdString();
    return true;
}

void qt_settings_storage::write(const std::string& key, const std::string& value)
{
    settings_.setValue(to_key(key), QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
}

bool qt_settings_storage::read(const std::string& key, std::wstring& value) const
{
    const QVariant stored = settings_.value(to_key(key));
    if (!stored.isValid())
        return false;
    value = utf::to_wstring(stored.toString());
    return true;
}

void qt_settings_storage::write(const std::string& key, const std::wstring& value)
{
    settings_.setValue(to_key(key), utf::to_qstring(value));
}

void qt_settings_storage::remove(const std::string& key)
{
    // QSettings would take an empty key for the whole current group.
    if (key.empty())
        return;
    settings_.remove(to_key(key));
}

} // namespace quobit::ui
