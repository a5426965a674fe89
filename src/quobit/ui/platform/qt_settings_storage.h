#pragma once

#include "quobit/runtime/settings_storage.h"

#include <boost/signals2/signal.hpp>

#include <QSettings>
#include <QString>

#include <filesystem>
#include <memory>

namespace quobit::ui {

// Settings storage over one QSettings object. Keys go to QSettings as given
// (UTF-8 decoded), so "/" makes nested groups; values are stored as strings.
// Changes are written back on the toolkit's schedule and when the object is
// destroyed.
//
// QSettings keeps a change that it could not write back in memory and says so
// only through its status; `write_failed` makes that heard.
class qt_settings_storage : public virtual settings_storage {
public:
    // Emitted on a later turn of the event loop after a change, made through
    // this storage or straight on `get_settings()`, could not be written back
    // (a read-only folder, a full disk); with the store's status. Emitted again
    // after every later change while the store stays in error.
    boost::signals2::signal<void(QSettings::Status)> write_failed;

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
    // QSettings' own merge: under the lock file beside the store, the file is
    // read again when another program has changed it, this program's changes
    // are laid over it and the whole is written back.
    void sync() override;
    // Beside the store's file, named after it ("pelkora-desktop.locks" next
    // to "pelkora-desktop.conf"); for a store in the Windows registry, under
    // the same names in the user's local application data.
    std::filesystem::path get_lock_folder() const override;

    // The underlying store, for values kept in Qt's own forms (fonts, window
    // geometry and state, recent files).
    QSettings& get_settings() { return settings_; }
    const QSettings& get_settings() const { return settings_; }

private:
    class write_watch;

    QSettings settings_;
    std::filesystem::path lock_folder_;
    // Sees the store write its changes back; destroyed before `settings_`.
    std::unique_ptr<write_watch> watch_;
};

} // namespace quobit::ui
