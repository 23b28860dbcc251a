/*
 * Base class for modal choice dialogs. The constructor makes the heading and the choice list. A
 * subclass calls addRow once per row, then finishRows once to lay the dialog out. render fills
 * every text in the current language. m_texts and m_spokenTexts are parallel to the list's rows by
 * index, so rows must be added only through addRow. A pick from the list records the row's index
 * and accepts the dialog.
 */
#include "app/features/settings/ui/sections/settings_choice_dialog.h"

#include "app/features/settings/ui/sections/settings_choice_list.h"
#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/plain_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

PSettingsChoiceDialog::PSettingsChoiceDialog(Setup setup, QWidget *parent)
    : PScreenOf<QDialog>(parent)
    , m_setup(std::move(setup))
{
    setObjectName(m_setup.objectName);
    setModal(true);
    setMinimumWidth(m_setup.minimumWidth);

    m_heading = new QLabel(this);
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setWordWrap(true);
    PTypography::setStyle(m_heading, PTextTheme::Style::HeadlineSmall);

    m_list = new PSettingsChoiceList(m_setup.dividers);
    // A row picked however it comes (a click, Space or Enter, a screen reader's action) is chosen.
    connect(m_list, &PSettingsChoiceList::picked, this, [this](PSettingsChoiceRow *row) {
        // The index matches m_texts because addRow appends a row and its texts together.
        m_chosen = int(m_list->rows().indexOf(row));
        accept();
    });
}

const QList<PSettingsChoiceRow *> &PSettingsChoiceDialog::rows() const
{
    return m_list->rows();
}

PSettingsChoiceRow *PSettingsChoiceDialog::addRow(const QString &objectName, Text text, bool selected, Text spoken)
{
    auto *row = new PSettingsChoiceRow(m_list);
    row->setObjectName(objectName);
    row->setShowsCheckMark(m_setup.checkMarks);
    m_list->addRow(row, selected);
    m_texts.append(std::move(text));
    m_spokenTexts.append(std::move(spoken));
    return row;
}

void PSettingsChoiceDialog::finishRows()
{
    QScrollArea *scroll = PPlainWidgets::scrollColumn(m_list, this, PPlainWidgets::ScrollBackground::base);
    if (!m_setup.listName.isEmpty())
        scroll->setObjectName(m_setup.listName);
    // The list height is measured once, here, so all rows must already be added.
    const int listHeight = m_list->sizeHint().height();
    // Example: five rows of 48 px need 240. With a maximum of 200, the list is fixed at 200 and
    // scrolls. Without a maximum, it is at least 240 high.
    if (m_setup.maximumListHeight)
        scroll->setFixedHeight(std::min(listHeight, *m_setup.maximumListHeight));
    else
        scroll->setMinimumHeight(listHeight);

    auto *column = new QVBoxLayout(this);
    // The bottom margin is 20 with a Cancel button and 12 without one.
    column->setContentsMargins(0, 24, 0, m_setup.cancelName ? 20 : 12);
    column->setSpacing(0);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(24, 0, 24, 0);
    headingRow->addWidget(m_heading);
    column->addLayout(headingRow);
    column->addSpacing(16);
    // Without Cancel, the list gets no stretch and nothing follows it.
    if (!m_setup.cancelName) {
        column->addWidget(scroll);
        return;
    }
    // Stretch 1 gives the list any extra height, so the Cancel row stays at the bottom.
    column->addWidget(scroll, 1);

    m_cancel = new QPushButton(this);
    m_cancel->setObjectName(*m_setup.cancelName);
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, QStringLiteral("text"));
    // With autoDefault off, Cancel does not become the dialog's default button, so Enter on a row
    // is left to the list, which picks the row.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *actionsRow = new QHBoxLayout;
    actionsRow->setContentsMargins(24, 0, 24, 0);
    actionsRow->addStretch(1);
    actionsRow->addWidget(m_cancel);
    column->addSpacing(16);
    column->addLayout(actionsRow);
}

void PSettingsChoiceDialog::showEvent(QShowEvent *event)
{
    PScreenOf<QDialog>::showEvent(event);
    // The keyboard lands on the current choice (the window gives it the focus as it activates).
    if (PSettingsChoiceRow *landing = m_list->landing(); landing && !m_list->isAncestorOf(focusWidget()))
        landing->setFocus(Qt::OtherFocusReason);
}

void PSettingsChoiceDialog::render()
{
    const QString title = m_setup.title(this);
    setWindowTitle(title);
    m_heading->setText(title);
    // The name is set only when it differs, since each set reports a name change to assistive
    // technology.
    if (m_list->accessibleName() != title)
        m_list->setAccessibleName(title);
    const QList<PSettingsChoiceRow *> &rows = m_list->rows();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows.at(i)->setText(m_texts.at(i)(this));
        // An empty std::function is false, so rows without a spoken text keep their default
        // accessible name.
        if (const Text &spoken = m_spokenTexts.at(i))
            rows.at(i)->setAccessibleName(spoken(this));
    }
    if (m_cancel)
        m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
}
