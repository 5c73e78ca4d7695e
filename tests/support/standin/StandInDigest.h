#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace corvel::standin {

// SHA-256 of an upload's bytes, fed as each chunk is taken, so the completion does not hash
// hundreds of megabytes at once. libcrypto's digest: Qt 6.4's own ran at a quarter of its speed
// here, and the stand-in's completion time is part of what the repair benchmark measures.
class StandInDigest {
public:
    StandInDigest();
    ~StandInDigest();
    StandInDigest(const StandInDigest&) = delete;
    StandInDigest& operator=(const StandInDigest&) = delete;

    void add(QByteArrayView bytes);
    qint64 bytes() const { return bytes_; }
    // Lower-case hexadecimal of the bytes so far; more may be added after.
    QByteArray hex() const;

private:
    struct Context;
    std::unique_ptr<Context> context_;
    qint64 bytes_ = 0;
};

} // namespace corvel::standin
