#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

namespace corvel {

class FreedesktopApplicationObject;

// Keeps one running instance per user session. The first process owns a session-bus name equal to
// the application id (the bundle identifier with its flavour suffix) and exports
// org.freedesktop.Application under the matching object path; a later process finds the name taken,
// forwards its URLs (or a plain activation) to the owner and exits. Only the session bus is used, so
// only the same user's processes reach the running instance.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Role {
        primary,     // this process owns the name and receives what later launches forward
        secondary,   // another process owns it: forward and exit
        unavailable, // no usable session bus: run on our own
    };

    explicit SingleInstance(QString applicationID, QDBusConnection connection = QDBusConnection::sessionBus(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    const QString& applicationID() const { return applicationID_; }
    // "com.corvel.app" -> "/com/corvel/app"; characters a path may not hold become "_".
    static QString objectPath(const QString& applicationID);

    // Exports the interface and asks the bus for the name without queueing behind its owner.
    QCoro::Task<Role> claim();
    Role role() const { return role_; }

    // Hands `urls` to the instance that owns the name (Open), or activates it when there are none
    // (Activate), passing on the compositor's activation token of this launch when there is one. True
    // when the owner accepted the call.
    QCoro::Task<bool> forward(QList<QUrl> urls, QString activationToken = {});

Q_SIGNALS:
    // A later launch passed its activation token on; emitted before its activation or URLs.
    void activationTokenReceived(const QString& token);
    void activationRequested();
    void urlsReceived(const QList<QUrl>& urls);

private:
    bool exportObject();
    void withdrawObject();

    QString applicationID_;
    QDBusConnection connection_;
    FreedesktopApplicationObject* object_ = nullptr; // child of this
    bool exported_ = false;
    Role role_ = Role::unavailable;
};

} // namespace corvel
