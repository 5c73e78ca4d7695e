#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace corvel {

// How far a delivery through a connector has come. Equal when the same case with equal payloads.
class DeliveryProgress {
public:
    struct Delivered {
        // The delivered item, when the service links to it.
        std::optional<QUrl> permalink;
        friend bool operator==(const Delivered&, const Delivered&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Sending {
        friend bool operator==(const Sending&, const Sending&) = default;
    };
    using Value = std::variant<Delivered, Failed, Sending>;

    static DeliveryProgress delivered(std::optional<QUrl> permalink = std::nullopt) {
        return DeliveryProgress(Delivered{std::move(permalink)});
    }
    static DeliveryProgress failed(QString message) { return DeliveryProgress(Failed{std::move(message)}); }
    static DeliveryProgress sending() { return DeliveryProgress(Sending{}); }

    const Value& value() const { return value_; }

    friend bool operator==(const DeliveryProgress&, const DeliveryProgress&) = default;

private:
    explicit DeliveryProgress(Value value)
        : value_(std::move(value)) {}

    Value value_;
};

} // namespace corvel
