/*
 * Shows a line edit's length as "count/limit", updated on each textChanged. The constructor also
 * sets the field's maximum length to that limit, and shows the count of any text already in it.
 */
#include "app/ui/widgets/length_counter.h"

#include "app/ui/design/typography.h"

#include <QLineEdit>

PLengthCounter::PLengthCounter(QLineEdit *field, int maxLength, QWidget *parent)
    : QLabel(parent)
    , m_maxLength(maxLength)
{
    setObjectName(field->objectName() + QStringLiteral("Counter"));
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PTypography::setStyle(this, PTextTheme::Style::BodySmall);
    PTypography::setColor(this, PTypography::TextColor::Secondary);
    field->setMaxLength(maxLength);
    connect(field, &QLineEdit::textChanged, this, &PLengthCounter::showCount);
    showCount(field->text());
}

void PLengthCounter::showCount(const QString &text)
{
    // Shows 12 characters against a limit of 200 as "12/200"; text.size() counts the string's
    // UTF-16 units.
    setText(QStringLiteral("%1/%2").arg(text.size()).arg(m_maxLength));
}
