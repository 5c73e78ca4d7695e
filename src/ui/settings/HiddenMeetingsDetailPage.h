#pragma once

#include "foundation/MediumDateTimeFormatter.h"
#include "ui/settings/HiddenMeetingsDetailPageModel.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QMessageBox;
class QScrollArea;
class QVBoxLayout;

namespace corvel {

class DesktopReduceMotion;
class HiddenMeetingCard;

// The hidden meetings card of the general page: a header, a skeleton while listing, the model's error
// and warning, then the blocked-folder card, the empty line or one card per hidden meeting. Reloads when
// shown, when the window asks for a fresh hidden list and when the recordings folder changes. A pending
// confirmation shows as a question; answering or dismissing it always clears it. Main thread.
//
// Cards are made a batch at a time, the next batch only when the end of the scrolling column that
// holds the page comes into view.
class HiddenMeetingsDetailPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCardsPerBatch = 20;

    // Makes the page's own model from `collaborators`; `motion` is optional and not owned.
    HiddenMeetingsDetailPage(HiddenMeetingsDetailPageModel::Collaborators collaborators,
                             const DesktopReduceMotion* motion, QWidget* parent = nullptr);

    HiddenMeetingsDetailPageModel& model() const { return *model_; }
    QWidget* skeleton() const { return skeleton_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* warningLabel() const { return warning_; }
    QLabel* emptyState() const { return empty_; }
    QWidget* blockedCard() const { return blocked_; }
    // The cards shown so far, top to bottom.
    QList<HiddenMeetingCard*> cards() const;
    QMessageBox* confirmation() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void render();
    void rebuildCards();
    void addCards();
    void addCardsNearTheEnd();
    void placeInTabOrder(HiddenMeetingCard* card);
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
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QStringList shownIDs_;
    qsizetype added_ = 0;
    QPointer<QScrollArea> scrollArea_;
    QPointer<QMessageBox> confirmation_;
    QString confirmationID_;
};

} // namespace corvel
