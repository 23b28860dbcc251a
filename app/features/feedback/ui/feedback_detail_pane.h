#pragma once

#include "app/ui/widgets/screen.h"

#include <QString>

#include <optional>

class PNavigation;
class QScrollArea;
class QVBoxLayout;

// The wide feed's detail pane: the selected feedback's sections, or its loading (a spinner after
// 300 ms), error (with "Try Again") and not-found states; with nothing selected, the placeholder.
//
// Object names: "feedbackDetailPane", states "feedbackDetailLoading" (spinner
// "feedback-detail-spinner"), "feedbackDetailError", "feedbackDetailPlaceholder".
class PFeedbackDetailPane : public PScreen
{
    Q_OBJECT

public:
    PFeedbackDetailPane(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);

    void setSelectedId(const std::optional<QString> &id);
    const std::optional<QString> &selectedId() const { return m_selectedId; }
    void render() override;

signals:
    // The feedback shown was deleted here, before the pane goes to the feed: the page moves the
    // keyboard to what stands in its place.
    void feedbackDeleted(const QString &id);

private:
    QWidget *placeholder();

    PNavigation &m_navigation;
    std::optional<QString> m_selectedId;
    QVBoxLayout *m_layout = nullptr;
    QWidget *m_content = nullptr;
    QString m_shownState;
};
