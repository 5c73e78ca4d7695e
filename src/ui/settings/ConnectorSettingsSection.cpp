/*
 * Lists the model's connectors, one row each, under an error line. A model signal or a language
 * change rebuilds the rows from the model, so the widgets keep no state worth saving and are found
 * again by object name. Showing the section starts a refresh, which is cancelled when the section
 * is hidden, shown anew or destroyed. Connecting and disconnecting are tied to the model instead
 * and do not depend on the section staying alive.
 */
#include "ui/settings/ConnectorSettingsSection.h"

#include "detection/connectors/ConnectorsModel.h"
#include "foundation/AppLanguage.h"
#include "foundation/UserDefaults.h"
#include "ui/design/AppLanguageFollowing.h"
#include "ui/design/CorvelButton.h"
#include "ui/design/CorvelLabel.h"
#include "ui/design/CorvelSymbolView.h"
#include "ui/design/CorvelTextRole.h"
#include "ui/design/ThemeColorBinding.h"
#include "ui/settings/SettingsConfirmationBox.h"
#include "ui/settings/SettingsText.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace corvel {

namespace {

using Role = CorvelTheme::Role;
using Availability = MeetingConnector::Availability;

// A symbol centred on a small rounded tile.
class ConnectorIconTile : public QWidget {
public:
    ConnectorIconTile(const QString& symbol, QWidget* parent)
        : QWidget(parent) {
        setFixedSize(26, 26);
        auto* icon = new CorvelSymbolView(symbol, 14, Role::textMuted, this);
        // Centres the symbol: (26 - 14) / 2 leaves 6 pixels on each side.
        icon->setGeometry(6, 6, 14, 14);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(CorvelTheme::color(Role::surfaceRaised, palette()));
        painter.drawRoundedRect(QRectF(rect()), 7, 7);
    }
};

// "Coming soon" on a muted capsule.
class ComingSoonCapsule : public QLabel {
public:
    ComingSoonCapsule(const QString& text, QWidget* parent)
        : QLabel(text, parent) {
        setTextFormat(Qt::PlainText);
        setFont(textRoleFont(CorvelTextRole::caption));
        // Room between the text and the capsule's edge, since the capsule fills the label's whole
        // rectangle.
        setContentsMargins(8, 4, 8, 4);
        ThemeColorBinding::bind(this, {{QPalette::WindowText, Role::textMuted}});
    }

protected:
    // Draws the capsule first and lets QLabel put the text on top. The inner block ends this
    // painter before the base class starts its own, because a widget can have only one active
    // painter at a time.
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(CorvelTheme::color(Role::muted, palette()));
            const QRectF box = rect();
            // A radius of half the height turns the ends into semicircles: 24 pixels high gives a
            // radius of 12.
            painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        QLabel::paintEvent(event);
    }
};

} // namespace

ConnectorSettingsSection::ConnectorSettingsSection(ConnectorsModel& model, const UserDefaults& defaults,
                                                   QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , defaults_(defaults) {
    setObjectName(QStringLiteral("ConnectorSettingsSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    error_ = corvelLabel(QString(), CorvelTextRole::footnote, this, {.wrap = true, .color = Role::error});
    error_->setObjectName(QStringLiteral("ConnectorError"));
    column->addWidget(error_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(0);
    column->addLayout(rowsLayout_);
    // These signals cover what a row or the error line reads from the model. None is handled on
    // its own; rebuild() looks everything up again.
    for (const auto signal :
         {&ConnectorsModel::connectorsChanged, &ConnectorsModel::errorMessageChanged,
          &ConnectorsModel::destinationsChanged, &ConnectorsModel::busyConnectorIDsChanged}) {
        connect(&model_, signal, this, &ConnectorSettingsSection::rebuild);
    }
    followAppLanguage(defaults_, this, [this] { rebuild(); });
    rebuild();
}

ConnectorSettingsSection::~ConnectorSettingsSection() {
    refresh_.cancel();
}

// Picks the extra line below a connector's summary. For a connected one the account label wins, an
// empty label counts as missing, and the destination names come next; with neither there is no
// line. Names A and B, if both fit the limit, give "A · B".
std::optional<QString> ConnectorSettingsSection::stateLine(const MeetingConnector& connector,
                                                           const QList<QString>& destinationNames,
                                                           const UserDefaults& defaults) {
    switch (connector.availability) {
    case Availability::connected:
        if (connector.accountLabel && !connector.accountLabel->isEmpty()) {
            return *connector.accountLabel;
        }
        if (!destinationNames.isEmpty()) {
            // mid() stops at the end of a shorter list, so the number of names needs no check.
            return destinationNames.mid(0, kShownDestinations).join(QStringLiteral(" \u00B7 "));
        }
        return std::nullopt;
    case Availability::needsReauth:
        return SettingsText::localized("connector_status_needs_reauth_detail", defaults);
    case Availability::connectable:
    case Availability::comingSoon:
        return std::nullopt;
    }
    return std::nullopt;
}

void ConnectorSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored; only a show from within the application starts a refresh.
    if (event->spontaneous()) {
        return;
    }
    // Ends an earlier refresh before its handle is replaced, so that two are not left running side
    // by side.
    refresh_.cancel();
    // The task holds a guarded pointer to the model and nothing of this section; if the model is
    // gone when the task starts, it ends without doing anything.
    const QPointer<ConnectorsModel> model = &model_;
    refresh_ = TaskHandle<void>::start([model](CancellationToken token) -> QCoro::Task<void> {
        if (ConnectorsModel* const target = model.data(); target != nullptr) {
            co_await target->refresh(token);
        }
    });
}

void ConnectorSettingsSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    refresh_.cancel();
}

// Makes no attempt to match old rows with new ones, so a pointer obtained from row() or control()
// must not be kept across a model change.
void ConnectorSettingsSection::rebuild() {
    const std::optional<QString>& error = model_.errorMessage();
    // The label itself stays for the life of the section; hidden, it takes no space in the layout.
    error_->setVisible(error.has_value());
    error_->setText(error.value_or(QString()));
    // The click that led here may come from a button inside the old rows, so they are only hidden
    // now and deleted once control is back in the event loop.
    if (rows_ != nullptr) {
        rows_->hide();
        rows_->deleteLater();
    }
    rows_ = new QWidget(this);
    auto* column = new QVBoxLayout(rows_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (const MeetingConnector& connector : model_.connectors()) {
        column->addWidget(buildRow(connector));
    }
    rowsLayout_->addWidget(rows_);
}

// Lays out the icon, the texts and then exactly one thing at the right: a progress bar while busy,
// a button, or the coming-soon capsule. The bar and the capsule return early, because the naming
// at the end applies to buttons only.
QWidget* ConnectorSettingsSection::buildRow(const MeetingConnector& connector) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("ConnectorRow-") + connector.id);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 10, 0, 10);
    line->setSpacing(12);
    line->addWidget(new ConnectorIconTile(connector.systemImage, row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel* const name =
        corvelLabel(QString(), CorvelTextRole::title, row, {.wrap = true, .inheritColor = true});
    name->setText(connector.name);
    texts->addWidget(name);
    QLabel* const summary = corvelLabel(QString(), CorvelTextRole::footnote, row, {.wrap = true});
    summary->setText(connector.summary);
    texts->addWidget(summary);
    QList<QString> destinationNames;
    // A connector without an entry yields an empty list here, and stateLine() then leaves the
    // names out.
    for (const ConnectorDestination& destination : model_.destinations().value(connector.id)) {
        destinationNames.append(destination.name);
    }
    // Accent colour means connected in practice, because the connectable and coming-soon states
    // have no line.
    if (const std::optional<QString> state = stateLine(connector, destinationNames, defaults_)) {
        QLabel* const stateLabel = corvelLabel(
            QString(), CorvelTextRole::footnote, row,
            {.wrap = true,
             .color = connector.availability == Availability::needsReauth ? Role::warning : Role::accent});
        stateLabel->setObjectName(QStringLiteral("ConnectorStateLine"));
        stateLabel->setContentsMargins(0, 2, 0, 0);
        stateLabel->setText(*state);
        texts->addWidget(stateLabel);
    }
    line->addLayout(texts, 1);
    // Tested before the availability, so a row with an operation under way offers no button that
    // could start another.
    if (model_.busyConnectorIDs().contains(connector.id)) {
        auto* busy = new QProgressBar(row);
        // An empty range puts QProgressBar into its busy animation, with no percentage to report.
        busy->setRange(0, 0);
        busy->setTextVisible(false);
        busy->setFixedSize(48, 4);
        line->addWidget(busy, 0, Qt::AlignTop);
        return row;
    }
    const QPointer<ConnectorsModel> model = &model_;
    // Takes the connector by value: the click comes later, when the reference passed to buildRow()
    // may no longer be valid.
    auto startConnect = [model, connector] {
        // Tied to the model: the wait for the browser outlives the page.
        if (ConnectorsModel* const target = model.data(); target != nullptr) {
            QCoro::connect(target->connect(connector), target, [] {});
        }
    };
    CorvelButton* button = nullptr;
    switch (connector.availability) {
    case Availability::connected:
        button = new CorvelButton(SettingsText::localized("connector_disconnect", defaults_),
                                  CorvelButtonVariant::secondary, false, row);
        connect(button, &QAbstractButton::clicked, this, [this, connector] { confirmDisconnect(connector); });
        break;
    case Availability::needsReauth:
        button = new CorvelButton(SettingsText::localized("connector_reconnect", defaults_),
                                  CorvelButtonVariant::primary, false, row);
        // Reconnecting runs the same call as a first connect; only the label and the button's
        // emphasis differ.
        connect(button, &QAbstractButton::clicked, this, startConnect);
        break;
    case Availability::connectable:
        button = new CorvelButton(SettingsText::localized("connector_connect", defaults_),
                                  CorvelButtonVariant::secondary, false, row);
        connect(button, &QAbstractButton::clicked, this, startConnect);
        break;
    case Availability::comingSoon:
        line->addWidget(
            new ComingSoonCapsule(SettingsText::localized("connector_status_coming_soon", defaults_), row), 0,
            Qt::AlignTop);
        return row;
    }
    button->setObjectName(QStringLiteral("ConnectorControl"));
    // Several rows can carry the same button label, so the connector's name is added to tell them
    // apart for a screen reader.
    button->setAccessibleName(button->text() + QStringLiteral(": ") + connector.name);
    line->addWidget(button, 0, Qt::AlignTop);
    return row;
}

// Searches only the current container. Old rows with the same object names may still await
// deletion, but they sit in another container and are not found.
QWidget* ConnectorSettingsSection::row(const QString& connectorID) const {
    return rows_ == nullptr ? nullptr
                            : rows_->findChild<QWidget*>(QStringLiteral("ConnectorRow-") + connectorID);
}

// Gives null for an unknown id and also for a row that shows the progress bar or the capsule
// instead of a button.
CorvelButton* ConnectorSettingsSection::control(const QString& connectorID) const {
    QWidget* const found = row(connectorID);
    return found == nullptr ? nullptr : found->findChild<CorvelButton*>(QStringLiteral("ConnectorControl"));
}

void ConnectorSettingsSection::confirmDisconnect(const MeetingConnector& connector) {
    // A box still open may ask about a different connector, so it is closed and the question put
    // again for this one.
    if (QMessageBox* const open = confirmation_.data(); open != nullptr) {
        open->close();
    }
    auto* box = SettingsConfirmationBox::make(
        SettingsText::localized("connector_disconnect_confirm_title", defaults_),
        SettingsText::formatted("connector_disconnect_confirm_message", defaults_, {connector.name}), this);
    QPushButton* const confirm = box->addButton(SettingsText::localized("connector_disconnect", defaults_),
                                                QMessageBox::DestructiveRole);
    QPushButton* const cancel =
        box->addButton(SettingsText::localized("cancel", defaults_), QMessageBox::RejectRole);
    // Enter and Escape both keep the connection; only a press on the destructive button ends it.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    confirmation_ = box;
    const QPointer<ConnectorsModel> model = &model_;
    // The receiver is the model and the connector is copied, so the handler uses nothing that
    // belongs to this section.
    connect(confirm, &QAbstractButton::clicked, &model_, [model, connector] {
        if (ConnectorsModel* const target = model.data(); target != nullptr) {
            // Completion needs no handling here: the rows follow the model through the signals
            // connected in the constructor.
            QCoro::connect(target->disconnect(connector), target, [] {});
        }
    });
    box->open();
}

QMessageBox* ConnectorSettingsSection::confirmation() const {
    return confirmation_.data();
}

} // namespace corvel
