#include "platform/Sha256Digest.h"

#include <openssl/evp.h>

#include <array>
#include <stdexcept>

namespace corvel {

struct Sha256Digest::Context {
    EVP_MD_CTX* digest = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(digest); }
};

Sha256Digest::Sha256Digest()
    : context_(std::make_unique<Context>()) {
    if (context_->digest == nullptr || EVP_DigestInit_ex(context_->digest, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(const void* data, std::size_t length) {
    EVP_DigestUpdate(context_->digest, data, length);
}

QString Sha256Digest::hexResult() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> value{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->digest, value.data(), &length);
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(value.data()), static_cast<qsizetype>(length)).toHex());
}

} // namespace corvel
