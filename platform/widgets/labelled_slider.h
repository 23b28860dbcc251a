#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QSlider;

// A slider for fractional values with its label and the current value as text: the label on the
// left of a row, the value text at its right end, the slider below. The range is divided into a
// number of equal steps (Qt's slider is integer-only); setValue keeps a value between two steps
// as it is (the handle shows the nearest step), and only a move of the handle by the user or the
// keyboard emits valueChanged with the step's value.
//
// Object names: "<objectName>Slider" and "<objectName>Value" once setObjectName was called.
class PLabelledSlider : public QWidget
{
    Q_OBJECT

public:
    explicit PLabelledSlider(QWidget *parent = nullptr);

    // From `minimum` to `maximum` in `steps` equal steps (at least 1).
    void setRange(double minimum, double maximum, int steps);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    int steps() const { return m_steps; }

    // The value, clamped into the range for the handle; the value text is made from it unclamped.
    void setValue(double value);
    double value() const { return m_value; }

    void setLabel(const QString &label);
    // Makes the value text from the value (default: the value with two decimals).
    void setFormatter(std::function<QString(double)> formatter);
    QString valueText() const;

    QSlider *slider() const { return m_slider; }
    QLabel *labelWidget() const { return m_label; }
    QLabel *valueWidget() const { return m_valueLabel; }

    // The value of a slider position.
    double valueAt(int position) const;
    // The position nearest to a value (clamped).
    int positionOf(double value) const;

signals:
    void valueChanged(double value);

private:
    void updateText();

    QLabel *m_label = nullptr;
    QLabel *m_valueLabel = nullptr;
    QSlider *m_slider = nullptr;
    double m_minimum = 0;
    double m_maximum = 1;
    int m_steps = 100;
    double m_value = 0;
    bool m_setting = false;
    std::function<QString(double)> m_formatter;
};
