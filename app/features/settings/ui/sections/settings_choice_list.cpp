#include "app/features/settings/ui/sections/settings_choice_list.h"

#include "app/features/settings/ui/sections/settings_choice_row.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "platform/widgets/accessible_factory.h"
#include "platform/widgets/choice_keys.h"
#include "platform/widgets/exclusive_picks.h"

#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The list as assistive technology sees it: a grouping of radio buttons, named by its title.
class ChoiceListAccessible : public QAccessibleWidget
{
public:
    explicit ChoiceListAccessible(PSettingsChoiceList *list)
        : QAccessibleWidget(list, QAccessible::Grouping)
    {
    }
};

} // namespace

PSettingsChoiceList::PSettingsChoiceList(bool dividers, QWidget *parent)
    : QWidget(parent)
    , m_dividers(dividers)
    , m_group(new QButtonGroup(this))
    , m_picks(new PExclusivePicks(m_group))
    , m_column(new QVBoxLayout(this))
{
    PAccessibleFactory::install<PSettingsChoiceList, ChoiceListAccessible>();
    m_group->setExclusive(true);
    connect(m_picks, &PExclusivePicks::picked, this,
            [this](QAbstractButton *row) { emit picked(static_cast<PSettingsChoiceRow *>(row)); });
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(dividers ? 1 : 0);
}

void PSettingsChoiceList::addRow(PSettingsChoiceRow *row, bool current)
{
    row->setParent(this);
    // Qt tells assistive technology of an exclusive button as a radio button.
    row->setAutoExclusive(true);
    m_group->addButton(row);
    m_picks->showing([row, current] { row->setChecked(current); });
    row->installEventFilter(this);
    m_column->addWidget(row);
    m_rows.append(row);
    updateStops();
}

PSettingsChoiceRow *PSettingsChoiceList::current() const
{
    return static_cast<PSettingsChoiceRow *>(m_group->checkedButton());
}

PSettingsChoiceRow *PSettingsChoiceList::landing() const
{
    if (PSettingsChoiceRow *checked = current())
        return checked;
    return m_rows.isEmpty() ? nullptr : m_rows.first();
}

bool PSettingsChoiceList::eventFilter(QObject *watched, QEvent *event)
{
    // The kind first: a row's every paint and hover comes here too.
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto *row = qobject_cast<PSettingsChoiceRow *>(watched);
    const int index = row ? int(m_rows.indexOf(row)) : -1;
    if (index < 0)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::FocusIn) {
        // A row the arrows reach below the list's visible part scrolls into sight.
        for (QWidget *ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
            if (auto *scroll = qobject_cast<QScrollArea *>(ancestor)) {
                scroll->ensureWidgetVisible(row, 0, 0);
                break;
            }
        }
        return QWidget::eventFilter(watched, event);
    }
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & ~Qt::KeypadModifier)
        return QWidget::eventFilter(watched, event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        row->click();
        return true;
    }
    // QAbstractButton would move among exclusive buttons by clicking them: here a click picks
    // and closes the dialog, so the arrows (Home, End) move the keyboard only, round at the ends,
    // past rows hidden or disabled.
    PChoiceKeys::Row choices;
    choices.count = int(m_rows.size());
    choices.current = index;
    choices.direction = row->layoutDirection();
    choices.available = [this](int index) { return m_rows.at(index)->isVisible() && m_rows.at(index)->isEnabled(); };
    const std::optional<int> target = PChoiceKeys::target(*key, choices);
    if (!target)
        return QWidget::eventFilter(watched, event);
    if (*target != choices.current)
        m_rows.at(*target)->setFocus(Qt::TabFocusReason);
    return true;
}

void PSettingsChoiceList::updateStops()
{
    // One stop for Tab: where the keyboard lands; the arrows reach the other rows.
    PSettingsChoiceRow *stop = landing();
    for (PSettingsChoiceRow *row : std::as_const(m_rows))
        row->setFocusPolicy(row == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void PSettingsChoiceList::paintEvent(QPaintEvent *)
{
    if (!m_dividers || m_rows.size() < 2)
        return;
    QPainter painter(this);
    const QColor line = PColorScheme::of(PColors::isDark(this)).outlineVariant;
    for (qsizetype i = 1; i < m_rows.size(); ++i) {
        const QRect above = m_rows.at(i - 1)->geometry();
        painter.fillRect(QRect(0, above.bottom() + 1, width(), 1), line);
    }
}
