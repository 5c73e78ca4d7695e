#pragma once

#include "assistant/NuvraMeetingPhase.h"

#include <QDialog>

#include <optional>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace corvel {

class NuvraSkillStore;
class NuvraSkillTemplateCard;
struct AssistantPanelServices;

// The window-modal gallery that turns templates into the user's skills: a phase switch, the
// templates recommended for that phase as cards in two columns, and the last failed add above them
// until the next add succeeds. Adding keeps the sheet open; Done, Return, the close button and
// Escape close it. Main thread; the store outlives the sheet.
class NuvraSkillGallerySheet : public QDialog {
    Q_OBJECT

public:
    NuvraSkillGallerySheet(NuvraMeetingPhase initialPhase, NuvraSkillStore& skillStore,
                           const AssistantPanelServices& services, QWidget* parent = nullptr);

    NuvraMeetingPhase selectedPhase() const { return phase_; }
    void selectPhase(NuvraMeetingPhase phase);
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    QList<NuvraSkillTemplateCard*> cards() const;
    NuvraSkillTemplateCard* card(const QString& templateID) const;
    QAbstractButton* phaseButton(NuvraMeetingPhase phase) const;

    // Stores a skill from the template unless the store already holds one from it.
    void add(const QString& templateID);

    QAbstractButton* doneButton() const { return done_; }

protected:
    // Return and Enter press Done, wherever the focus is in the sheet: Done is the sheet's default
    // button, and its buttons are not push buttons that QDialog would press for them.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader(QVBoxLayout* root);
    void rebuildGrid();
    void refreshError();

    NuvraSkillStore& store_;
    const AssistantPanelServices& services_;
    NuvraMeetingPhase phase_;
    std::optional<QString> errorMessage_;
    QAbstractButton* during_ = nullptr;
    QAbstractButton* after_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QWidget* errorRow_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* footer_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
};

} // namespace corvel
