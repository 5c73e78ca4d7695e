#pragma once

#include "detection/connectors/MeetingConnector.h"
#include "foundation/TaskHandle.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QMessageBox;
class QVBoxLayout;

namespace corvel {

class ConnectorsModel;
class CorvelButton;
class UserDefaults;

// The connectors page: one row per connector of the model (its symbol, name, summary and state) with
// the control that fits (connect, reconnect, disconnect after a confirmation, or "coming soon"), and
// the model's error line. Refreshes each time it comes on screen, in a task cancelled when it leaves;
// connecting and disconnecting run on to their end when the page goes. Main thread.
class ConnectorSettingsSection : public QWidget {
    Q_OBJECT

public:
    static constexpr int kShownDestinations = 3;

    // Not owned; both outlive the section.
    ConnectorSettingsSection(ConnectorsModel& model, const UserDefaults& defaults, QWidget* parent = nullptr);
    ~ConnectorSettingsSection() override;

    // The line under a connector's summary; none for nothing.
    static std::optional<QString> stateLine(const MeetingConnector& connector,
                                            const QList<QString>& destinationNames,
                                            const UserDefaults& defaults);

    QLabel* errorLine() const { return error_; }
    // The row's button (connect, reconnect or disconnect); none while busy or coming soon.
    CorvelButton* control(const QString& connectorID) const;
    QWidget* row(const QString& connectorID) const;
    QMessageBox* confirmation() const { return confirmation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    QWidget* buildRow(const MeetingConnector& connector);
    void confirmDisconnect(const MeetingConnector& connector);

    ConnectorsModel& model_;
    const UserDefaults& defaults_;
    TaskHandle<void> refresh_;
    QLabel* error_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* rows_ = nullptr;
    QPointer<QMessageBox> confirmation_;
};

} // namespace corvel
