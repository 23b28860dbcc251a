#pragma once

#include "app/ui/widgets/plain_widgets.h"

#include <QColor>
#include <QString>
#include <QWidget>

class QLabel;

// Small pieces the feedback screens share.
namespace PFeedbackWidgets {

using PPlainWidgets::flowBox;
using PPlainWidgets::plainLabel;
using PPlainWidgets::retire;

// A fully rounded pill with a 1 px border: with an accent colour the border, the text and the fill
// (at `fillOpacity`) take it; without one it is neutral. `singleLine` keeps it on one line.
QLabel *pill(const QString &text, const QColor &accent, qreal fillOpacity, bool singleLine, QWidget *parent);
// A neutral pill holding an outside name, wrapped anywhere within the pill (PPlainWidgets::nameLabel).
QLabel *namePill(const QString &name, QWidget *parent);
// A box with rounded corners filled with `fill` (its children are laid out by the caller).
QWidget *roundedBox(const QString &objectName, const QColor &fill, int radius, QWidget *parent);

} // namespace PFeedbackWidgets

// Five stars, the first `rating` filled, in the theme's primary colour.
class PFeedbackStars : public QWidget
{
    Q_OBJECT

public:
    PFeedbackStars(int rating, int starSize, QWidget *parent = nullptr);

    int rating() const { return m_rating; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rating;
    int m_starSize;
};

// Shows nothing for 300 ms, then a spinner (named by `spinnerName`): a fast load never flickers.
class PDelayedSpinner : public QWidget
{
    Q_OBJECT

public:
    static constexpr int delayMs = 300;

    PDelayedSpinner(const QString &spinnerName, QWidget *parent = nullptr);
};
