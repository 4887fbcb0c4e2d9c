/*
 * Hands out database connections from an idle list and opens a new one through the factory only
 * while fewer than size have been opened; each Lease gives its connection back when destroyed.
 */
#include "server/storage/connection_pool.h"

namespace feltmark::server {

ConnectionPool::ConnectionPool(Factory factory, std::size_t size) : factory_(std::move(factory)), size_(size) {}

ConnectionPool::Lease ConnectionPool::acquire() {
    std::unique_lock lock(mutex_);
    // opened_ counts leased and idle connections alike, so with size 4 and all four leased, a
    // fifth caller waits here.
    returned_.wait(lock, [&] { return !idle_.empty() || opened_ < size_; });
    if (!idle_.empty()) {
        std::unique_ptr<SqlConnection> connection = std::move(idle_.back());
        idle_.pop_back();
        lock.unlock();
        try {
            connection->ensureUsable();
        } catch (...) {
            release(std::move(connection));
            throw;
        }
        return Lease(*this, std::move(connection));
    }
    ++opened_;
    lock.unlock();
    try {
        return Lease(*this, factory_());
    } catch (...) {
        std::lock_guard relock(mutex_);
        // A failed open gives back its slot and wakes one waiter, which may then try to open a
        // connection itself.
        --opened_;
        returned_.notify_one();
        throw;
    }
}

void ConnectionPool::release(std::unique_ptr<SqlConnection> connection) {
    try {
        connection->rollback();
    } catch (...) {
    }
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(connection));
    returned_.notify_one();
}

}  // namespace feltmark::server
