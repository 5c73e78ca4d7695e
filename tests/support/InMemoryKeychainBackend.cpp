#include "support/InMemoryKeychainBackend.h"

namespace corvel::test {

std::optional<QByteArray> InMemoryKeychainBackend::read(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    if (availability_ != Availability::available)
        return std::nullopt;
    const auto it = items_.constFind({service, account});
    if (it == items_.cend())
        return std::nullopt;
    return *it;
}

KeychainBackend::Status InMemoryKeychainBackend::update(const QString& service, const QString& account,
                                                        const QByteArray& data) {
    std::lock_guard lock(mutex_);
    ++writeCount_;
    const auto it = items_.find({service, account});
    if (availability_ != Availability::available)
        return Status::Failure;
    if (it == items_.end())
        return Status::ItemNotFound;
    if (writesFail_)
        return Status::Failure;
    *it = data;
    return Status::Success;
}

KeychainBackend::Status InMemoryKeychainBackend::add(const QString& service, const QString& account,
                                                     const QByteArray& data) {
    std::lock_guard lock(mutex_);
    ++writeCount_;
    if (writesFail_ || availability_ != Availability::available)
        return Status::Failure;
    items_.insert({service, account}, data);
    return Status::Success;
}

void InMemoryKeychainBackend::remove(const QString& service, const QString& account) {
    std::lock_guard lock(mutex_);
    items_.remove({service, account});
}

void InMemoryKeychainBackend::setWritesFail(bool fail) {
    std::lock_guard lock(mutex_);
    writesFail_ = fail;
}

KeychainBackend::Availability InMemoryKeychainBackend::availability() {
    std::lock_guard lock(mutex_);
    return availability_;
}

void InMemoryKeychainBackend::setAvailability(Availability availability) {
    std::lock_guard lock(mutex_);
    availability_ = availability;
}

bool InMemoryKeychainBackend::contains(const QString& service, const QString& account) const {
    std::lock_guard lock(mutex_);
    return items_.contains({service, account});
}

int InMemoryKeychainBackend::itemCount() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(items_.size());
}

int InMemoryKeychainBackend::writeCount() const {
    std::lock_guard lock(mutex_);
    return writeCount_;
}

} // namespace corvel::test
