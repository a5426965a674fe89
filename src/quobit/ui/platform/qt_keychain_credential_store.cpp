#include "quobit/ui/platform/qt_keychain_credential_store.h"

#include "utf/qt_conversion.h"

#include <qt6keychain/keychain.h>

#include <QMetaObject>

#include <utility>

namespace quobit::ui {

// One job as its caller's handle holds it. It frees itself once it is both
// released by the handle and finished (delivered, or dropped with the store).
class qt_keychain_credential_store::operation : public async::abstract_async_operation {
public:
    explicit operation(qt_keychain_credential_store* store) : store_(store) {}

    void cancel() override { cancelled_ = true; }

    void release() override
    {
        released_ = true;
        if (finished_)
            delete this;
    }

    // Runs `deliver` unless cancelled; the operation is finished afterwards.
    void finish(const std::function<void()>& deliver)
    {
        if (store_)
            store_->forget(this);
        store_ = nullptr;
        if (!cancelled_)
            deliver();
        finished_ = true;
        if (released_)
            delete this;
    }

    // The store is going: nothing will be delivered.
    void abandon()
    {
        store_ = nullptr;
        finished_ = true;
        if (released_)
            delete this;
    }

private:
    qt_keychain_credential_store* store_;
    bool cancelled_ = false;
    bool released_ = false;
    bool finished_ = false;
};

namespace {

std::wstring error_text(const QKeychain::Job& job)
{
    QString text = job.errorString();
    if (text.isEmpty())
        text = QStringLiteral("credential store error %1").arg(static_cast<int>(job.error()));
    return utf::to_wstring(text);
}

template <class Job>
Job* make_job(const QString& service, const std::wstring& login)
{
    auto* job = new Job(service);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(utf::to_qstring(login));
    return job;
}

async::async_result<std::wstring> read_text(QKeychain::Job& job)
{
    if (job.error() == QKeychain::NoError)
        return {{}, utf::to_wstring(static_cast<QKeychain::ReadPasswordJob&>(job).textData())};
    if (job.error() == QKeychain::EntryNotFound)
        return {{}, std::wstring()};
    return {error_text(job), std::nullopt};
}

async::async_result<bool> read_written(QKeychain::Job& job)
{
    if (job.error() == QKeychain::NoError)
        return {{}, true};
    return {error_text(job), std::nullopt};
}

// An entry that was not there is gone as well.
async::async_result<bool> read_removed(QKeychain::Job& job)
{
    if (job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound)
        return {{}, true};
    return {error_text(job), std::nullopt};
}

} // namespace

qt_keychain_credential_store::qt_keychain_credential_store(const std::wstring& service)
    : service_(utf::to_qstring(service)), context_(std::make_unique<QObject>())
{}

qt_keychain_credential_store::~qt_keychain_credential_store()
{
    // Jobs still running finish on their own and delete themselves; their ends
    // reach nobody once the context is gone.
    context_.reset();
    std::set<operation*> remaining = std::move(operations_);
    for (operation* op : remaining)
        op->abandon();
}

template <class T>
qt_keychain_credential_store::handle_type qt_keychain_credential_store::start(
    QKeychain::Job* job, async::async_result<T> (*read)(QKeychain::Job&), const callback_type<T>& callback)
{
    auto* op = new operation(this);
    operations_.insert(op);
    QObject* context = context_.get();
    QObject::connect(job, &QKeychain::Job::finished, context, [context, op, read, callback](QKeychain::Job* ended) {
        // The job is gone after this signal; its result is read now. The
        // library may end a job inside `start`, so the caller hears of it on a
        // later turn in any case.
        async::async_result<T> result = read(*ended);
        QMetaObject::invokeMethod(
            context, [op, callback, result] { op->finish([&] { callback(result); }); }, Qt::QueuedConnection);
    });
    job->start();
    return handle_type(op);
}

qt_keychain_credential_store::handle_type qt_keychain_credential_store::read_key(
    const std::wstring& login, const callback_type<std::wstring>& callback)
{
    return start<std::wstring>(make_job<QKeychain::ReadPasswordJob>(service_, login), read_text, callback);
}

qt_keychain_credential_store::handle_type qt_keychain_credential_store::write_key(const std::wstring& login,
                                                                                  const std::wstring& key,
                                                                                  const callback_type<bool>& callback)
{
    auto* job = make_job<QKeychain::WritePasswordJob>(service_, login);
    job->setTextData(utf::to_qstring(key));
    return start<bool>(job, read_written, callback);
}

qt_keychain_credential_store::handle_type qt_keychain_credential_store::remove_key(const std::wstring& login,
                                                                                   const callback_type<bool>& callback)
{
    return start<bool>(make_job<QKeychain::DeletePasswordJob>(service_, login), read_removed, callback);
}

} // namespace quobit::ui
