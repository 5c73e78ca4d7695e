#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace corvel {

// How far a delivery through a connector has come. Equal when the same case with equal payloads.
class DeliveryProgress {
public:
    enum class Kind { delivered, failed, sending };

    // Delivered; `permalink` is the delivered item when the service links to it.
    static DeliveryProgress delivered(std::optional<QUrl> permalink = std::nullopt) {
        DeliveryProgress progress(Kind::delivered);
        progress.permalink_ = std::move(permalink);
        return progress;
    }
    static DeliveryProgress failed(QString message) {
        DeliveryProgress progress(Kind::failed);
        progress.message_ = std::move(message);
        return progress;
    }
    static DeliveryProgress sending() { return DeliveryProgress(Kind::sending); }

    Kind kind() const { return kind_; }
    // Of `delivered` only.
    const std::optional<QUrl>& permalink() const { return permalink_; }
    // Of `failed` only.
    const QString& message() const { return message_; }

    friend bool operator==(const DeliveryProgress&, const DeliveryProgress&) = default;

private:
    explicit DeliveryProgress(Kind kind)
        : kind_(kind) {}

    Kind kind_;
    std::optional<QUrl> permalink_;
    QString message_;
};

} // namespace corvel
