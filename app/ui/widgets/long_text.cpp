/*
 * Shows an outside passage in a growing, unselectable PTextView, cut to the length
 * POutsideText::excerptLength allows under the passage limits. Only when the text is cut does it
 * add a "Show full text" button that opens the whole text in PFullTextDialog. The button's label
 * is set in renderTexts() and set again on every language change.
 */
#include "app/ui/widgets/long_text.h"

#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/full_text_dialog.h"
#include "platform/widgets/text_view.h"

#include <QEvent>
#include <QPushButton>
#include <QVBoxLayout>

PLongText::PLongText(const QString &text, const QString &title, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_title(title)
    , m_view(new PTextView(this))
{
    // `shown` is how many characters of the text fit the passage limits; when it equals
    // text.size() the whole text is shown and no button is made.
    const qsizetype shown = POutsideText::excerptLength(text, POutsideText::passageLimit, POutsideText::passageLineLimit);
    m_view->setGrowing(true);
    m_view->setSelectable(false);
    m_view->setText(text.left(shown));
    // The view is marked as cut exactly when characters were left out.
    m_view->setElided(shown < text.size());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_view);
    if (shown < text.size()) {
        m_showAll = new QPushButton(this);
        m_showAll->setObjectName(QStringLiteral("longTextShowAll"));
        m_showAll->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
        m_showAll->setCursor(Qt::PointingHandCursor);
        connect(m_showAll, &QPushButton::clicked, this, &PLongText::showAll);
        column->addWidget(m_showAll, 0, Qt::AlignLeft);
    }
    renderTexts();
}

void PLongText::showAll()
{
    auto *dialog = new PFullTextDialog(m_title, m_text, this);
    // Each click makes a new dialog that deletes itself when closed; open() shows it window-modal
    // and returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void PLongText::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        renderTexts();
}

void PLongText::renderTexts()
{
    // m_showAll stays null when the whole text fits, so there is no label to set.
    if (m_showAll)
        m_showAll->setText(PGeneralStrings::tr(PGeneralStrings::showFullText, this));
}
