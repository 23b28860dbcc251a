/*
 * Turns shown text or a tool tip into what assistive technology reads: text that might be rich is
 * parsed as HTML and only its plain text kept, then either kind goes through POutsideText::spoken.
 */
#include "app/ui/widgets/spoken_text.h"

#include "app/ui/outside_text.h"

#include <QTextDocument>
#include <QWidget>

namespace PSpokenText {

QString of(const QString &shownOrRich)
{
    if (!Qt::mightBeRichText(shownOrRich))
        return POutsideText::spoken(shownOrRich);
    QTextDocument document;
    document.setHtml(shownOrRich);
    return POutsideText::spoken(document.toPlainText());
}

void setToolTip(QWidget *widget, const QString &toolTip)
{
    widget->setToolTip(toolTip);
    widget->setAccessibleDescription(of(toolTip));
}

} // namespace PSpokenText
