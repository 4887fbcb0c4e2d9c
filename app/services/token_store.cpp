/*
 * Stores tokens in the system keyring through QtKeychain jobs, each awaited as a QFuture that the
 * job's finished signal completes. After the first keyring error the store switches to an
 * in-memory map for the rest of its life. Writes update the map every time, so a later fallback
 * still holds them. Each operation holds a shared pointer to the store, which keeps it alive
 * across its awaits.
 */
#include "app/services/token_store.h"

#include "app/services/later_deleter.h"
#include "core/util/log.h"

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qt6keychain/keychain.h>

namespace feltmark {
namespace {

QFuture<void> runJob(QKeychain::Job& job) {
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> finished = promise->future();
    // The job itself is the connection's context, so the promise is finished only while the job
    // exists; the promise is captured by shared pointer so it outlives this function.
    QObject::connect(&job, &QKeychain::Job::finished, &job, [promise] { promise->finish(); });
    job.start();
    return finished;
}

template <typename Job>
LaterPtr<Job> newJob(const QString& service, const std::string& key) {
    LaterPtr<Job> job(new Job(service));
    // Auto-delete is turned off so the job stays readable after it finishes, for its error and
    // data; the returned LaterPtr holds it.
    job->setAutoDelete(false);
    job->setKey(QString::fromStdString(key));
    return job;
}

}  // namespace

TokenStore::TokenStore(std::string service) : service_(QString::fromStdString(service)) {}

QCoro::Task<std::optional<std::string>> TokenStore::read(std::string key) {
    const std::shared_ptr<TokenStore> self = shared_from_this();
    if (!inMemory_) {
        const auto job = newJob<QKeychain::ReadPasswordJob>(service_, key);
        QFuture<void> finished = runJob(*job);
        co_await finished;
        if (job->error() == QKeychain::NoError) co_return job->textData().toStdString();
        if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
        // Any other error switches the store to memory and falls through to the map lookup below.
        fallBack(job->errorString());
    }
    const auto found = memory_.find(key);
    if (found == memory_.end()) co_return std::nullopt;
    co_return found->second;
}

QCoro::Task<> TokenStore::write(std::string key, std::string value) {
    const std::shared_ptr<TokenStore> self = shared_from_this();
    // Kept in memory too, so that a keyring that stops answering loses nothing of this run.
    memory_[key] = value;
    if (!inMemory_) {
        const auto job = newJob<QKeychain::WritePasswordJob>(service_, key);
        job->setTextData(QString::fromStdString(value));
        QFuture<void> finished = runJob(*job);
        co_await finished;
        if (job->error() != QKeychain::NoError) fallBack(job->errorString());
    }
}

QCoro::Task<> TokenStore::remove(std::string key) {
    const std::shared_ptr<TokenStore> self = shared_from_this();
    memory_.erase(key);
    if (inMemory_) co_return;
    const auto job = newJob<QKeychain::DeletePasswordJob>(service_, key);
    QFuture<void> finished = runJob(*job);
    co_await finished;
    // A missing entry already counts as removed.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fallBack(job->errorString());
}

void TokenStore::fallBack(const QString& reason) {
    if (inMemory_) return;
    inMemory_ = true;
    logLine("Warning: the system keyring is not available (" + reason.toStdString() +
            "); the sign-in is kept in memory for this run only");
}

}  // namespace feltmark
