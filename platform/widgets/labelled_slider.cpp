/*
 * Builds a label row above a horizontal slider and maps between double values and integer slider
 * positions 0..steps through valueAt and positionOf. The m_setting flag is raised around every
 * programmatic setValue on the slider, so valueChanged is emitted only for user moves. updateText
 * writes the formatted value into both the value label and the slider's accessible description.
 * Child object names follow this widget's name.
 */
#include "platform/widgets/labelled_slider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

PLabelledSlider::PLabelledSlider(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setTextFormat(Qt::PlainText);
    m_valueLabel = new QLabel(this);
    m_valueLabel->setTextFormat(Qt::PlainText);
    m_valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_label, 1);
    row->addWidget(m_valueLabel);
    layout->addLayout(row);
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setRange(0, m_steps);
    // A page step of 1 makes Page Up/Down move by a single step, like the arrows.
    m_slider->setPageStep(1);
    layout->addWidget(m_slider);

    // Ignored while m_setting is true, so setValue and setRange never emit valueChanged.
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        if (m_setting)
            return;
        m_value = valueAt(position);
        updateText();
        emit valueChanged(m_value);
    });
    connect(this, &QObject::objectNameChanged, this, [this](const QString &name) {
        m_slider->setObjectName(name + QStringLiteral("Slider"));
        m_valueLabel->setObjectName(name + QStringLiteral("Value"));
    });
    updateText();
}

void PLabelledSlider::setRange(double minimum, double maximum, int steps)
{
    m_minimum = minimum;
    // A maximum below the minimum collapses the range to the minimum.
    m_maximum = std::max(minimum, maximum);
    m_steps = std::max(1, steps);
    m_setting = true;
    m_slider->setRange(0, m_steps);
    // Only the handle moves to fit the new range; m_value is kept and no signal is emitted.
    m_slider->setValue(positionOf(m_value));
    m_setting = false;
}

void PLabelledSlider::setValue(double value)
{
    m_value = value;
    m_setting = true;
    m_slider->setValue(positionOf(value));
    m_setting = false;
    updateText();
}

void PLabelledSlider::setLabel(const QString &label)
{
    m_label->setText(label);
    m_slider->setAccessibleName(label);
}

void PLabelledSlider::setFormatter(std::function<QString(double)> formatter)
{
    m_formatter = std::move(formatter);
    updateText();
}

QString PLabelledSlider::valueText() const
{
    return m_formatter ? m_formatter(m_value) : QString::number(m_value, 'f', 2);
}

double PLabelledSlider::valueAt(int position) const
{
    const int clamped = std::clamp(position, 0, m_steps);
    // The last position returns the maximum exactly, with no rounding drift from the division.
    if (clamped == m_steps)
        return m_maximum;
    // E.g. range 0..1 in 100 steps: position 25 gives 0.25.
    return m_minimum + (m_maximum - m_minimum) * clamped / m_steps;
}

int PLabelledSlider::positionOf(double value) const
{
    // NaN, infinities and an empty range all map to position 0.
    if (!std::isfinite(value) || m_maximum <= m_minimum)
        return 0;
    const double fraction = (std::clamp(value, m_minimum, m_maximum) - m_minimum) / (m_maximum - m_minimum);
    // E.g. 0.337 in range 0..1 with 100 steps gives 33.7, rounded to 34.
    return int(std::lround(fraction * m_steps));
}

void PLabelledSlider::updateText()
{
    const QString text = valueText();
    m_valueLabel->setText(text);
    m_slider->setAccessibleDescription(text);
}
