#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>

class QLabel;

// A tappable row of a settings section (card surface, corner radius 16, padding 14 horizontal and
// 12 vertical): the title (with an optional small secondary subtitle below it) filling the row,
// 12 pixels, the current value in bold primary colour (on two lines when the row is too narrow for
// it), 4 pixels and a chevron. A disabled row does not react to taps. A screen reader finds a
// button named by the title and described by the value (its spoken form, where the shown one is
// written in symbols), and hears a new value while on the row.
class PSettingsValueRow : public QAbstractButton
{
    Q_OBJECT

public:
    explicit PSettingsValueRow(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    void setTitleBold(bool bold);
    // Absent hides the subtitle.
    void setSubtitle(const std::optional<QString> &subtitle);
    // `spoken`, when given, is what a screen reader says of the value ("2 stars or fewer" for
    // "<= 2 stars").
    void setValueText(const QString &value, const QString &spoken = {});

    QString title() const;
    QString valueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int radius = 16;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_value = nullptr;
    QWidget *m_chevron = nullptr;
};
