#pragma once

#include "foundation/MediumDateTimeFormatter.h"
#include "ui/settings/HiddenMeetingCard.h"
#include "ui/settings/HiddenMeetingsDetailPageModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QMessageBox;

namespace corvel {

class DesktopReduceMotion;
class HiddenMeetingCardColumn;

// The hidden meetings card of the general page: a header, a skeleton while listing, the model's error
// and warning, then the blocked-folder card, the empty line or one card per hidden meeting. Reloads when
// shown, when the window asks for a fresh hidden list and when the recordings folder changes. A pending
// confirmation shows as a question; answering or dismissing it always clears it. Main thread.
//
// However many meetings are hidden, cards are made only for those in and near view.
class HiddenMeetingsDetailPage : public QWidget {
    Q_OBJECT

public:
    // Makes the page's own model from `collaborators`; `motion` is optional and not owned.
    HiddenMeetingsDetailPage(HiddenMeetingsDetailPageModel::Collaborators collaborators,
                             const DesktopReduceMotion* motion, QWidget* parent = nullptr);

    HiddenMeetingsDetailPageModel& model() const { return *model_; }
    QWidget* skeleton() const { return skeleton_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* warningLabel() const { return warning_; }
    QLabel* emptyState() const { return empty_; }
    QWidget* blockedCard() const { return blocked_; }
    // The cards made now, top to bottom.
    QList<HiddenMeetingCard*> cards() const;
    HiddenMeetingCardColumn* cardColumn() const { return column_; }
    QMessageBox* confirmation() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    HiddenMeetingCard::Actions actionsFor(const MeetingNoteItem& note) const;
    void showConfirmation();

    const UserDefaults& defaults_;
    HiddenMeetingsDetailPageModel* model_ = nullptr;
    MediumDateTimeFormatter formatter_;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    QWidget* skeleton_ = nullptr;
    QLabel* error_ = nullptr;
    QLabel* warning_ = nullptr;
    QLabel* empty_ = nullptr;
    QWidget* blocked_ = nullptr;
    QString blockedPath_;
    HiddenMeetingCardColumn* column_ = nullptr;
    QPointer<QMessageBox> confirmation_;
    QString confirmationID_;
};

} // namespace corvel
