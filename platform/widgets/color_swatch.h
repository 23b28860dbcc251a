#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

// A small colour circle: one colour, or a left-to-right gradient of several (none counts as
// black), with a thin outline; when selected a check mark in its middle, blue on light colours
// and white on dark ones.
class PColorSwatch : public QWidget
{
    Q_OBJECT

public:
    explicit PColorSwatch(QList<QColor> colors = {}, QWidget *parent = nullptr);

    void setColors(QList<QColor> colors);
    const QList<QColor> &colors() const { return m_colors; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    void setOutlineColor(const QColor &color);
    // Side of the circle and of the check mark, in pixels (22 and 17 unless changed).
    void setDiameter(int diameter, int checkSize);

    // The check mark's colour: brand blue (0xFF155EEF) when the mean relative luminance of the
    // colours is above 0.45, else white.
    static QColor checkColorFor(const QList<QColor> &colors);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QColor> m_colors;
    QColor m_outline;
    bool m_selected = false;
    int m_diameter = 22;
    int m_checkSize = 17;
};
