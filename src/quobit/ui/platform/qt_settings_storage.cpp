#include "quobit/ui/platform/qt_settings_storage.h"

#include "utf/qt_conversion.h"

#include <QEvent>
#include <QFileInfo>
#include <QMetaObject>
#include <QStandardPaths>
#include <QVariant>

namespace quobit::ui {

// QSettings writes its changes back when it handles the update request that
// the first change since the last write posted to it. Once that request has
// passed, the status tells whether the write worked.
class qt_settings_storage::write_watch : public QObject {
public:
    explicit write_watch(qt_settings_storage& storage) : storage_(storage)
    {
        storage_.settings_.installEventFilter(this);
    }
    ~write_watch() override { storage_.settings_.removeEventFilter(this); }

    write_watch(const write_watch&) = delete;
    write_watch& operator=(const write_watch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &storage_.settings_ && event->type() == QEvent::UpdateRequest && !check_queued_) {
            check_queued_ = true;
            // Queued behind the request now being delivered: runs after the write.
            QMetaObject::invokeMethod(
                this, [this] { check(); }, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void check()
    {
        check_queued_ = false;
        const QSettings::Status status = storage_.settings_.status();
        if (status != QSettings::NoError)
            storage_.write_failed(status);
    }

    qt_settings_storage& storage_;
    bool check_queued_ = false;
};

namespace {

QString to_key(const std::string& key)
{
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

// Found once, with the names that the store was made with: the application
// name may change after the store is made.
std::filesystem::path lock_folder_of(const QSettings& settings)
{
#if defined(Q_OS_WIN)
    if (settings.format() == QSettings::NativeFormat)
        return utf::to_path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'
                            + settings.organizationName() + u'/' + settings.applicationName()
                            + QStringLiteral(".locks"));
#endif
    const QFileInfo file(settings.fileName());
    return utf::to_path(file.absolutePath() + u'/' + file.completeBaseName() + QStringLiteral(".locks"));
}

} // namespace

qt_settings_storage::qt_settings_storage()
    : lock_folder_(lock_folder_of(settings_)), watch_(std::make_unique<write_watch>(*this))
{}

qt_settings_storage::qt_settings_storage(const QString& ini_file_path)
    : settings_(ini_file_path, QSettings::IniFormat), lock_folder_(lock_folder_of(settings_)),
      watch_(std::make_unique<write_watch>(*this))
{}

qt_settings_storage::~qt_settings_storage()
{
    watch_.reset();
}

bool qt_settings_storage::read(const std::string& key, std::string& value) const
{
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

void qt_settings_storage::sync()
{
    settings_.sync();
}

std::filesystem::path qt_settings_storage::get_lock_folder() const
{
    return lock_folder_;
}

} // namespace quobit::ui
