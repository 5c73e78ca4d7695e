#pragma once

#include "api/APIJSONValue.h"

#include <QJsonObject>
#include <QString>

#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <utility>

namespace corvel {

// The members of a free-form JSON object, in key order. A decoded object keeps the parsed JSON it
// came from instead of copying each member out: a large pull holds tens of thousands of these, and
// a map node and a key string per member cost several times the parse. Members are read as
// `APIJSONValue`s when asked for, so numbers compare as doubles wherever they come from.
class APIJSONObject {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = APIJSONValue;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = APIJSONValue;

        const_iterator() = default;
        QString key() const { return position_.key(); }
        APIJSONValue value() const;
        APIJSONValue operator*() const { return value(); }
        const_iterator& operator++() {
            ++position_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++position_;
            return before;
        }
        friend bool operator==(const const_iterator& lhs, const const_iterator& rhs) {
            return lhs.position_ == rhs.position_;
        }
        friend bool operator!=(const const_iterator& lhs, const const_iterator& rhs) { return !(lhs == rhs); }

    private:
        friend class APIJSONObject;
        explicit const_iterator(QJsonObject::const_iterator position)
            : position_(position) {}
        QJsonObject::const_iterator position_;
    };
    using iterator = const_iterator;

    APIJSONObject() = default;
    APIJSONObject(std::initializer_list<std::pair<QString, APIJSONValue>> members);

    bool isEmpty() const { return members_.isEmpty(); }
    qsizetype size() const { return members_.size(); }
    bool contains(const QString& key) const { return members_.contains(key); }
    // The member's value; null when there is no such member.
    APIJSONValue value(const QString& key) const;
    const_iterator constFind(const QString& key) const { return const_iterator(members_.constFind(key)); }
    const_iterator begin() const { return cbegin(); }
    const_iterator end() const { return cend(); }
    const_iterator cbegin() const { return const_iterator(members_.constBegin()); }
    const_iterator cend() const { return const_iterator(members_.constEnd()); }
    const_iterator constBegin() const { return cbegin(); }
    const_iterator constEnd() const { return cend(); }

    // Replaces a member of the same key.
    void insert(const QString& key, const APIJSONValue& value);
    void remove(const QString& key) { members_.remove(key); }

    // The members as JSON, numbers that are not finite included (`APIJSONValue::objectToJson`
    // refuses those).
    const QJsonObject& json() const { return members_; }

    friend bool operator==(const APIJSONObject& lhs, const APIJSONObject& rhs);
    friend bool operator!=(const APIJSONObject& lhs, const APIJSONObject& rhs) { return !(lhs == rhs); }

private:
    friend class APIJSONValue;
    explicit APIJSONObject(QJsonObject members)
        : members_(std::move(members)) {}

    QJsonObject members_;
};

} // namespace corvel
