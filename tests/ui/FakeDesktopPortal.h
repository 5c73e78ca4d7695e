#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QString>

#include <optional>

namespace corvel::test {

// The desktop portal's settings interface on the session bus, as a desktop session provides it:
// answers "Read" of the colour scheme and of "enable-animations" (not found until the test sets it)
// and sends "SettingChanged" when the test changes either.
class FakeDesktopPortal : public QDBusVirtualObject {
public:
    explicit FakeDesktopPortal(uint scheme);
    ~FakeDesktopPortal() override;

    bool registered() const { return registered_; }
    void change(uint scheme);
    void setEnableAnimations(bool enabled);

    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    QString name_;
    QDBusConnection connection_;
    uint scheme_;
    std::optional<bool> enableAnimations_;
    bool registered_ = false;
};

} // namespace corvel::test
