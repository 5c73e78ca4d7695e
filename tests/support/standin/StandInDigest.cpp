/*
 * Feeds bytes to a libcrypto SHA-256 context that stays open for the object's life, and reads the
 * digest from a copy of it.
 */
#include "standin/StandInDigest.h"

#include <openssl/evp.h>

namespace corvel::standin {

struct StandInDigest::Context {
    struct Free {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    std::unique_ptr<EVP_MD_CTX, Free> state{EVP_MD_CTX_new()};
};

StandInDigest::StandInDigest()
    : context_(std::make_unique<Context>()) {
    EVP_DigestInit_ex(context_->state.get(), EVP_sha256(), nullptr);
}

// Defined here because unique_ptr needs the complete Context to delete it.
StandInDigest::~StandInDigest() = default;

void StandInDigest::add(QByteArrayView bytes) {
    EVP_DigestUpdate(context_->state.get(), bytes.data(), static_cast<size_t>(bytes.size()));
    bytes_ += bytes.size();
}

QByteArray StandInDigest::hex() const {
    // Finalising ends a context, so the copy is finished and the running one can take more.
    const Context copy;
    EVP_MD_CTX_copy_ex(copy.state.get(), context_->state.get());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(copy.state.get(), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex();
}

} // namespace corvel::standin
