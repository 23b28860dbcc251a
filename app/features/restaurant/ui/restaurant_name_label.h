#pragma once

#include <QLabel>
#include <QString>

// A restaurant name on one line, plain text, shortened with an ellipsis when it does not fit (the
// whole name then its tool tip). fullText() is the whole name, also its accessible name; text()
// what is shown.
class PRestaurantNameLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PRestaurantNameLabel(QWidget *parent = nullptr);

    QString fullText() const { return m_fullText; }
    void setFullText(const QString &text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void elide();

    QString m_fullText;
};
