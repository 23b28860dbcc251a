/*
 * Builds a modal dialog around a PTextView holding the whole text: a heading, the view filling the
 * spare height, and a Close button that rejects the dialog. The title is cut with
 * POutsideText::excerpt, and the heading shows windowTitle(), so both show the same shortened
 * title.
 */
#include "app/ui/widgets/full_text_dialog.h"

#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/plain_widgets.h"
#include "platform/widgets/text_view.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PFullTextDialog::PFullTextDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent)
    , m_view(new PTextView(this))
{
    setObjectName(QStringLiteral("fullTextDialog"));
    setModal(true);
    // The title comes from outside, so it is cut with POutsideText::nameLimit and a limit of 1
    // before it becomes the window title.
    setWindowTitle(POutsideText::excerpt(title, POutsideText::nameLimit, 1));
    resize(640, 520);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    QLabel *heading = PPlainWidgets::plainLabel(windowTitle(), this);
    heading->setObjectName(QStringLiteral("fullTextTitle"));
    PTypography::setStyle(heading, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(heading, 700);
    column->addWidget(heading);

    m_view->setObjectName(QStringLiteral("fullTextView"));
    m_view->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("field"));
    m_view->setText(text);
    // Screen readers name the text by its title.
    heading->setBuddy(m_view);
    // Stretch 1 gives the view all the height the heading and buttons leave.
    column->addWidget(m_view, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("fullTextClose"));
    // Close emits rejected, which closes the dialog through reject().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    // Focus goes to the view last, once it is in the layout, so the keyboard caret starts in the
    // text.
    m_view->setFocus();
}
