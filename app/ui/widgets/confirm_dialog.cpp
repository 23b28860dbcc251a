/*
 * Builds a modal confirmation dialog as a single column: a word-wrapped headline, the paragraphs,
 * and then the shared right-aligned action row 24 pixels lower. Cancel rejects and confirm
 * accepts. For a destructive operation, renderColors paints the confirm button in the scheme's
 * error colours and does so again on each palette change, so a dark or light switch recolours it.
 */
#include "app/ui/widgets/confirm_dialog.h"

#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/widgets/dialog_actions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PConfirmDialog::PConfirmDialog(const Texts &texts, const QString &confirmKey, bool destructive,
                                               QWidget *parent)
    : QDialog(parent)
    , m_destructive(destructive)
{
    setObjectName(QStringLiteral("confirmDialog"));
    setModal(true);
    setWindowTitle(texts.title);
    setMinimumWidth(320);
    setMaximumWidth(560);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(0);

    auto *heading = new QLabel(texts.title, this);
    heading->setObjectName(QStringLiteral("confirmDialogTitle"));
    heading->setTextFormat(Qt::PlainText);
    heading->setWordWrap(true);
    PTypography::setStyle(heading, PTextTheme::Style::HeadlineSmall);
    column->addWidget(heading);
    column->addSpacing(16);

    // The gap goes only between paragraphs, so n paragraphs get n − 1 gaps. With no paragraphs,
    // the headline's 16 pixels are followed directly by the 24 pixels before the buttons.
    for (int i = 0; i < texts.paragraphs.size(); ++i) {
        if (i > 0)
            column->addSpacing(16);
        // The paragraphs may hold the user's e-mail address: plain text only.
        auto *paragraph = new QLabel(texts.paragraphs.at(i), this);
        paragraph->setObjectName(QStringLiteral("confirmDialogMessage"));
        paragraph->setTextFormat(Qt::PlainText);
        paragraph->setWordWrap(true);
        PTypography::setStyle(paragraph, PTextTheme::Style::BodyMedium);
        column->addWidget(paragraph);
    }

    m_cancel = new QPushButton(texts.cancel, this);
    m_cancel->setObjectName(QStringLiteral("confirmDialogCancel"));
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    m_confirm = new QPushButton(texts.confirm, this);
    // The confirm button is named by the caller's key, so each use of the dialog can tell its
    // confirmation apart.
    m_confirm->setObjectName(confirmKey);
    m_confirm->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("filled"));
    for (QPushButton *button : {m_cancel, m_confirm}) {
        // With auto-default off, focus does not make either button the default that Enter presses.
        button->setAutoDefault(false);
        button->setCursor(Qt::PointingHandCursor);
    }

    QHBoxLayout *actions = dialogActionRow(m_cancel, m_confirm);
    column->addSpacing(24);
    column->addLayout(actions);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);

    renderColors();
}

void PConfirmDialog::renderColors()
{
    if (!m_destructive)
        return;
    // The scheme is picked by whether the current palette is dark. A style sheet set on the button
    // alone overrides the colours of its "filled" role.
    const PColorScheme scheme = PColorScheme::of(PColors::isDark(this));
    m_confirm->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; }")
                                 .arg(PThemeStyleSheet::css(scheme.error), PThemeStyleSheet::css(scheme.onError)));
}

void PConfirmDialog::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // Only palette changes recolour; a non-destructive dialog returns at once in renderColors.
    if (event->type() == QEvent::PaletteChange)
        renderColors();
}
