#pragma once

#include "quobit/acc/credential_store.h"

#include <QObject>
#include <QString>

#include <functional>

#include <memory>
#include <set>
#include <string>

namespace QKeychain {
class Job;
}

namespace quobit::ui {

// The credential store of the platform through QtKeychain: the Secret Service
// on Linux, the Credential Manager on Windows, the Keychain on macOS. One entry
// per login under the service name of the program. The plain-text fallback
// of the library is off: without a protected store every operation fails.
//
// Operations run one after the other in the order of the calls (the library
// queues its jobs); each completion is delivered on a later turn of the event
// loop, never inside the call. Destroying the store drops every completion
// still to come.
class qt_keychain_credential_store : public quobit::acc::credential_store {
public:
    // `service` names the entries' owner; the program passes its own name.
    explicit qt_keychain_credential_store(const std::wstring& service);
    ~qt_keychain_credential_store() override;

    qt_keychain_credential_store(const qt_keychain_credential_store&) = delete;
    qt_keychain_credential_store& operator=(const qt_keychain_credential_store&) = delete;

    handle_type read_key(const std::wstring& login, const callback_type<std::wstring>& callback) override;
    handle_type write_key(const std::wstring& login, const std::wstring& key,
                          const callback_type<bool>& callback) override;
    handle_type remove_key(const std::wstring& login, const callback_type<bool>& callback) override;

    class operation;

private:
    // Starts `job`; when it ends, `read` takes its result from it and the
    // result goes to `callback` on a later turn of the loop.
    template <class T>
    handle_type start(QKeychain::Job* job, async::async_result<T> (*read)(QKeychain::Job&),
                      const callback_type<T>& callback);
    void forget(operation* op) { operations_.erase(op); }

    QString service_;
    // Receives the jobs' ends; gone with the store, so no end arrives later.
    std::unique_ptr<QObject> context_;
    // Operations whose completion is still to come.
    std::set<operation*> operations_;
};

} // namespace quobit::ui
