/*
 * Computes a SHA-256 digest piece by piece with OpenSSL's EVP functions, reached through
 * CryptoLibrary. Construction starts the digest or throws, add feeds it in call order, and
 * hexResult finishes it, so hexResult comes last and once per object.
 */
#include "platform/Sha256Digest.h"

#include "platform/CryptoLibrary.h"

#include <array>
#include <stdexcept>

namespace corvel {

struct Sha256Digest::Context {
    // Must stay declared before `digest`, whose initialiser uses it.
    const CryptoLibrary* crypto = CryptoLibrary::instance();
    EVP_MD_CTX* digest = crypto != nullptr ? crypto->mdContextNew() : nullptr;
    ~Context() {
        if (digest != nullptr) {
            crypto->mdContextFree(digest);
        }
    }
};

Sha256Digest::Sha256Digest()
    : context_(std::make_unique<Context>()) {
    const CryptoLibrary* const crypto = context_->crypto;
    // A null digest covers both a missing library and a failed allocation, and testing it first
    // keeps `crypto` from being used when null.
    if (context_->digest == nullptr || crypto->digestInit(context_->digest, crypto->sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(const void* data, std::size_t length) {
    context_->crypto->digestUpdate(context_->digest, data, length);
}

QString Sha256Digest::hexResult() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    context_->crypto->digestFinal(context_->digest, value.data(), &length);
    // Takes just the bytes written: 32 for SHA-256, giving 64 lowercase hex digits.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(length)).toHex());
}

} // namespace corvel
