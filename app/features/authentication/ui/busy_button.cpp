/*
 * A filled push button that swaps its label for a centred spinner while busy. render applies the
 * busy flag to the enabled state, the text and the spinner in one place, and runs after every
 * change to the flag or the label.
 */
#include "app/features/authentication/ui/busy_button.h"

#include "app/ui/design/theme_style_sheet.h"
#include "platform/widgets/spinner.h"


PBusyButton::PBusyButton(const QString &objectName, QWidget *parent)
    : QPushButton(parent)
{
    setObjectName(objectName);
    setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(48);
    m_spinner = new PSpinner(this);
    m_spinner->setObjectName(objectName + QStringLiteral("Progress"));
    m_spinner->setDiameter(spinnerDiameter);
    m_spinner->setStrokeWidth(2.5);
    m_spinner->hide();
    render();
}

void PBusyButton::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    render();
}

void PBusyButton::setLabel(const QString &label)
{
    m_label = label;
    render();
}

void PBusyButton::render()
{
    setEnabled(!m_busy);
    // The label lives in m_label, so it comes back when busy ends; the text is empty only while
    // busy.
    setText(m_busy ? QString() : m_label);
    m_spinner->setVisible(m_busy);
    // The spinner is centred: in a 48-pixel-high button its top is at (48 - 20) / 2 = 14.
    m_spinner->move((width() - spinnerDiameter) / 2, (height() - spinnerDiameter) / 2);
}

void PBusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    // No layout places the spinner, so it is centred again by hand after each resize.
    m_spinner->move((width() - spinnerDiameter) / 2, (height() - spinnerDiameter) / 2);
}
