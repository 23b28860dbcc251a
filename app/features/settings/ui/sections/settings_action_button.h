#pragma once

#include <QPushButton>
#include <QString>

// A full-width action button of a settings card whose label stays on one line: when the button
// is too narrow for it, the label is cut with an ellipsis and the full label becomes the tool tip.
// It asks the layout for the width of the full label, but can shrink to the width of the icon and
// the ellipsis, so a long translation never widens the page beyond a narrow window.
class PSettingsActionButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PSettingsActionButton(QWidget *parent = nullptr);

    // The label; text() is the part of it that fits.
    void setFullText(const QString &text);
    QString fullText() const { return m_fullText; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Shows as much of the label as the button's content area holds.
    void fitText();
    // The width the style leaves for the icon and the label.
    int contentWidth() const;
    int iconWidth() const;

    QString m_fullText;
    bool m_fitting = false;
};
