#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

// A full-width panel of a settings section: panel surface, corner radius 24, padding 22; the title
// in the large title style (bold), an optional small secondary subtitle 6 pixels below it, then
// 16 pixels and the content.
class PSettingsSectionCard : public QWidget
{
    Q_OBJECT

public:
    explicit PSettingsSectionCard(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Absent hides the subtitle line.
    void setSubtitle(const std::optional<QString> &subtitle);
    std::optional<QString> subtitle() const;

    // Takes ownership of `content`; a previous content is deleted. nullptr leaves the card empty.
    void setContent(QWidget *content);
    QWidget *content() const;

    static constexpr int radius = 24;
    static constexpr int padding = 22;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_contentGap = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QPointer<QWidget> m_content;
    std::optional<QString> m_subtitleText;
};
