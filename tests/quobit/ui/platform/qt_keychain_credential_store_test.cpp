// The QtKeychain credential store where no secret service can be reached, as
// on a build machine: the store must say that it failed, through the
// completion and on a later turn, and must never fall back to writing the key
// into a settings file.

#include "quobit/ui/platform/qt_keychain_credential_store.h"

#include "support/wait_until.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace quobit::ui {
namespace {

class qt_keychain_credential_store_test : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // No session bus: neither the Secret Service nor a wallet is reachable,
        // and nothing of a developer's real keyring is touched.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pelkora-test-bus");
    }

    void SetUp() override
    {
        ASSERT_TRUE(settings_dir.isValid());
        // Where a plain-text fallback would write: every settings file of the
        // process goes to the temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings_dir.path());
    }

    // Whether any file below the settings folder contains `text`.
    bool settings_contain(const QByteArray& text) const
    {
        QDirIterator files(settings_dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                return true;
        }
        return false;
    }

    QTemporaryDir settings_dir;
    std::unique_ptr<qt_keychain_credential_store> store =
        std::make_unique<qt_keychain_credential_store>(L"Pelkora-test");
};

TEST_F(qt_keychain_credential_store_test, without_a_secret_service_every_operation_fails_later_and_nothing_is_written)
{
    std::optional<async::async_result<bool>> written;
    auto write = store->write_key(L"ann@example.com", L"k-very-secret-1234",
                                  [&](const async::async_result<bool>& r) { written = r; });
    EXPECT_FALSE(written) << "answered inside the call";
    ASSERT_TRUE(support::wait_until([&] { return written.has_value(); }));
    EXPECT_FALSE(written->value);
    EXPECT_FALSE(written->error.empty());

    std::optional<async::async_result<std::wstring>> read;
    auto handle = store->read_key(L"ann@example.com", [&](const async::async_result<std::wstring>& r) { read = r; });
    EXPECT_FALSE(read);
    ASSERT_TRUE(support::wait_until([&] { return read.has_value(); }));
    EXPECT_FALSE(read->value);

    std::optional<async::async_result<bool>> removed;
    auto removal = store->remove_key(L"ann@example.com", [&](const async::async_result<bool>& r) { removed = r; });
    ASSERT_TRUE(support::wait_until([&] { return removed.has_value(); }));

    QSettings().sync();
    EXPECT_FALSE(settings_contain("k-very-secret-1234"));
    EXPECT_TRUE(QSettings().allKeys().isEmpty());
}

TEST_F(qt_keychain_credential_store_test, a_cancelled_operation_or_a_destroyed_store_calls_nobody)
{
    bool called = false;
    auto cancelled =
        store->read_key(L"ann@example.com", [&](const async::async_result<std::wstring>&) { called = true; });
    cancelled.cancel();
    std::optional<async::async_result<bool>> last;
    auto later = store->remove_key(L"ann@example.com", [&](const async::async_result<bool>& r) { last = r; });
    ASSERT_TRUE(support::wait_until([&] { return last.has_value(); }));
    EXPECT_FALSE(called);

    // Released before and after the store goes: neither leaks nor calls back.
    store->write_key(L"ann@example.com", L"k", [&](const async::async_result<bool>&) { called = true; }).release();
    auto held = store->read_key(L"ann@example.com", [&](const async::async_result<std::wstring>&) { called = true; });
    store.reset();
    QCoreApplication::processEvents();
    held.release();
    EXPECT_FALSE(called);
}

} // namespace
} // namespace quobit::ui
