#pragma once

#include "prompts/NuvraSkillTemplate.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace corvel {

struct AssistantPanelServices;

// One template of the skill gallery: its tinted icon, title and two-line subtitle, the context it
// reads, and Add, or a disabled Added once the store holds a skill made from it. Main thread.
class NuvraSkillTemplateCard : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinimumHeight = 132;

    NuvraSkillTemplateCard(const NuvraSkillTemplate& skillTemplate, bool isInstalled,
                           std::function<void()> onAdd, const AssistantPanelServices& services,
                           QWidget* parent = nullptr);

    const QString& templateID() const { return templateID_; }
    bool isInstalled() const { return installed_; }
    QAbstractButton* button() const { return button_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString templateID_;
    AssistantSkillColor color_;
    bool installed_;
    QWidget* iconTile_ = nullptr;
    QString systemImage_;
    QAbstractButton* button_ = nullptr;
};

} // namespace corvel
