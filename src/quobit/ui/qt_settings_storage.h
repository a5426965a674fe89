#pragma once

#include "quobit/runtime/settings_storage.h"

#include <QSettings>
#include <QString>

namespace quobit::ui {

// Settings storage over one QSettings object. Keys go to QSettings as given
// (UTF-8 decoded), so "/" makes nested groups; values are stored as strings.
// Changes are written back on the toolkit's schedule and when the object is
// destroyed.
class qt_settings_storage : public virtual settings_storage {
public:
    // The platform's native store in user scope, named by the organisation and
    // application names that the toolkit reports at this moment.
    qt_settings_storage();
    // An INI file at `ini_file_path`.
    explicit qt_settings_storage(const QString& ini_file_path);
    ~qt_settings_storage() override;

    qt_settings_storage(const qt_settings_storage&) = delete;
    qt_settings_storage& operator=(const qt_settings_storage&) = delete;

    bool read(const std::string& key, std::string& value) const override;
    void write(const std::string& key, const std::string& value) override;
    bool read(const std::string& key, std::wstring& value) const override;
    void write(const std::string& key, const std::wstring& value) override;
    void remove(const std::string& key) override;

    // The underlying store, for values kept in Qt's own forms (fonts, window
    // geometry and state, recent files).
    QSettings& get_settings() { return settings_; }
    const QSettings& get_settings() const { return settings_; }

private:
    QSettings settings_;
};

} // namespace quobit::ui
