#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

namespace corvel {

// An incremental SHA-256 over libcrypto's digest, which hashes several times faster than Qt's own:
// a repair upload hashes a whole recording before it may send a byte. One thread at a time.
class Sha256Digest {
public:
    // Throws std::runtime_error when libcrypto cannot provide SHA-256.
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    void add(const void* data, std::size_t length);
    // The 32-byte digest as 64 lower-case hexadecimal digits; the digest is spent afterwards.
    QString hexResult();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace corvel
