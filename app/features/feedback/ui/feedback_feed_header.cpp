/*
 * Builds the feed's header and refreshes it from the owner's Inputs, reporting each click through
 * the Actions callbacks. The constructor makes only the headline row and the filter panel with its
 * toggle. render() sets their texts, icons and style sheets anew on every call, builds the panel's
 * content the first time the panel is expanded, and then updates it: fixed chips through the label
 * and selected functions kept in m_fixedChips, table chips by matching them to the table ids, and
 * the saved filters by rebuilding only when a key string changes. A chip click only calls its
 * action, so the owner must render again with the new filters before the chosen chip moves.
 */
#include "app/features/feedback/ui/feedback_feed_header.h"

#include "app/features/feedback/ui/feedback_texts.h"
#include "app/features/feedback/ui/feedback_widgets.h"
#include "app/features/feedback/ui/locale/feedback_strings.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/outside_text.h"
#include "app/ui/widgets/screen.h"
#include "platform/widgets/chip.h"
#include "platform/widgets/choice_group.h"
#include "platform/widgets/disclosure_button.h"
#include "platform/widgets/input_chip.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using PFeedbackWidgets::plainLabel;

namespace {

// A filter chip's look for its label and whether its value is the filter's (the section's
// group shows it chosen).
void styleFilterChip(PChip *chip, const QString &label, bool selected)
{
    // The label is set on every render, so a change of language reaches chips that already exist.
    chip->setText(label);
    // Qt tells every call as a new name: only a new one.
    if (const QString spoken = POutsideText::spoken(label); chip->accessibleName() != spoken)
        chip->setAccessibleName(spoken);
    // The chosen chip's background is the primary colour at 12% opacity, and an unchosen chip's is
    // transparent.
    QColor soft = PColors::primary(chip);
    soft.setAlphaF(0.12);
    chip->setSelectedBackground(soft);
    chip->setBackground(Qt::transparent);
    // A chosen chip drops its border and is marked by its background; an unchosen one gets the
    // theme's border colour.
    chip->setBorderColor(selected ? QColor(Qt::transparent) : PColors::border(chip));
    chip->setLabelColor(PColors::textSecondary(chip));
    chip->setSelectedLabelColor(PColors::primary(chip));
}

// The saved-filter chip of `presetId` in `part`; null when it has none.
QWidget *savedFilterChipOf(const QWidget *part, const QVariant &presetId)
{
    // findChildren searches all descendants of part, and the first chip carrying the same presetId
    // is returned.
    for (PInputChip *chip : part->findChildren<PInputChip *>(u"feedbackSavedFilterChip"_s)) {
        if (chip->property("presetId") == presetId)
            return chip;
    }
    return nullptr;
}

} // namespace

// Every Actions member that a control can reach is called from its click handler, so the owner
// supplies each of them.
PFeedbackFeedHeader::PFeedbackFeedHeader(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(u"feedbackFeedHeader"_s);
    m_layout = new QVBoxLayout(this);
    // This top margin holds only until the first render, which uses 28 on wide windows and 16
    // otherwise.
    m_layout->setContentsMargins(0, 16, 0, 12);
    m_layout->setSpacing(0);

    // render() hides the headline row on narrow windows.
    m_headlineRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_headlineRow);
    row->setContentsMargins(0, 0, 0, 20);
    row->setSpacing(12);
    // The headline starts empty; render() sets it, so it follows the current language.
    m_headline = plainLabel(QString(), m_headlineRow);
    m_headline->setObjectName(u"feedbackHeadline"_s);
    PReadingOrder::markTitle(m_headline);
    PTypography::setStyle(m_headline, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_headline, 700);
    // The stretch of 1 lets the headline take the free width and pushes the refresh button to the
    // row's end.
    row->addWidget(m_headline, 1);
    m_refresh = new QPushButton(m_headlineRow);
    m_refresh->setObjectName(u"feedbackRefreshButton"_s);
    m_refresh->setCursor(Qt::PointingHandCursor);
    m_refresh->setIconSize(QSize(18, 18));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_actions.refresh(); });
    row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_headlineRow);

    m_panel = new QWidget(this);
    m_panel->setObjectName(u"feedback-filter-panel"_s);
    // A plain QWidget paints a style sheet's background and border only with this attribute, so
    // the panel's box from render() depends on it.
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(14, 12, 14, 12);
    m_panelLayout->setSpacing(16);
    // The toggle is the panel's first child; buildPanelContent() adds the content below it.
    m_toggle = new PDisclosureButton(m_panel);
    m_toggle->setObjectName(u"feedbackFiltersToggle"_s);
    m_toggle->setProperty(PThemeStyleSheet::roleProperty, u"outlined"_s);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setIconSize(QSize(18, 18));
    connect(m_toggle, &QPushButton::clicked, this, [this] { m_actions.toggle(); });
    m_panelLayout->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_layout->addWidget(m_panel);
}

// Texts, icons and colours are taken from the widget itself on each call, so a change of language,
// theme or pixel ratio shows at the next render.
void PFeedbackFeedHeader::render(const Inputs &inputs)
{
    const QWidget *context = this;
    const qreal ratio = devicePixelRatioF();
    m_layout->setContentsMargins(0, inputs.wide ? 28 : 16, 0, 12);
    m_headlineRow->setVisible(inputs.wide);
    m_headline->setText(PFeedbackStrings::tr(PFeedbackStrings::feedbackFeedDesktopHeadline, context));
    m_refresh->setText(PGeneralStrings::tr(PGeneralStrings::refresh, context));
    m_refresh->setIcon(PAppIcons::icon(PAppIcons::Kind::Refresh, 18, PColors::primary(context), ratio));
    // On focus the border grows from 1px to 2px and the padding shrinks by 1px, so 1 + 8 and 2 + 7
    // keep the button's size the same.
    m_refresh->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %2; background-color: %3; border-radius: 18px; "
                             u"padding: 8px 16px; font-weight: 600; }"
                             u"QPushButton:focus { border: 2px solid %1; padding: 7px 15px; }"_s.arg(PThemeStyleSheet::css(PColors::primary(context)),
                                                                                PThemeStyleSheet::css(PColors::border(context)),
                                                                                PThemeStyleSheet::css(PColors::primarySoft(context))));
    m_panel->setStyleSheet(u"QWidget#feedback-filter-panel { background-color: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(
        PThemeStyleSheet::css(PColors::panelSurface(context)), PThemeStyleSheet::css(PColors::border(context))));

    // The toggle's text counts the active filter labels: with 2 it uses the "active" text with
    // count 2, and with 0 it uses the plain "Filters" text.
    const int active = int(PFeedbackTexts::activeFilterLabels(context, inputs.filters, inputs.tables).size());
    m_toggle->setText(active > 0 ? PFeedbackStrings::trArgs(PFeedbackStrings::feedbackFiltersButtonActive, context, {{u"count"_s, active}})
                                 : PFeedbackStrings::tr(PFeedbackStrings::feedbackFiltersButton, context));
    m_toggle->setExpanded(inputs.expanded);
    if (inputs.expanded) {
        // The collapse mark: a chevron pointing up.
        QPixmap chevron = PAppIcons::pixmap(PAppIcons::Kind::ChevronRight, 18, PColors::primary(context), ratio);
        chevron = chevron.transformed(QTransform().rotate(-90));
        // The pixel ratio is set on the rotated pixmap so it is drawn at 18 logical pixels.
        chevron.setDevicePixelRatio(ratio);
        m_toggle->setIcon(QIcon(chevron));
    } else {
        // When collapsed the toggle shows the sliders icon instead of the chevron.
        m_toggle->setIcon(PAppIcons::icon(PAppIcons::Kind::Sliders, 18, PColors::primary(context), ratio));
    }

    // Collapsing only hides the content. Its chips, table chips and saved-filter part are kept for
    // the next opening.
    if (!inputs.expanded) {
        if (m_content) {
            // Closed with the keyboard focus inside: it stays in the panel.
            if (m_content->isAncestorOf(window()->focusWidget()))
                m_toggle->setFocus(Qt::OtherFocusReason);
            // The focus is moved before hiding, because hiding a widget that holds the focus would
            // push it somewhere outside the panel.
            m_content->hide();
        }
        return;
    }
    // The content is built on the first expanded render only, and never while the panel stays
    // closed.
    if (!m_content)
        buildPanelContent();
    // The content is filled before it is shown, so it never appears with empty titles or unstyled
    // chips.
    renderPanelContent(inputs);
    m_content->show();
}

// The title starts empty and renderPanelContent() fills it. choices stays null here: chipSection
// adds a choice group, while the saved-filters section keeps none.
PFeedbackFeedHeader::Section PFeedbackFeedHeader::addSection(const QString &objectName)
{
    Section section;
    section.box = new QWidget(m_content);
    section.box->setObjectName(objectName);
    auto *column = new QVBoxLayout(section.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    section.title = plainLabel(QString(), section.box);
    section.title->setObjectName(u"feedbackFilterSectionTitle"_s);
    PTypography::setStyle(section.title, PTextTheme::Style::LabelSmall);
    PTypography::setWeight(section.title, 700);
    PTypography::setColor(section.title, PTypography::TextColor::Secondary);
    column->addWidget(section.title);
    // Sections stack in the content's column in the order they are added.
    m_content->layout()->addWidget(section.box);
    return section;
}

// The value is stored as "filterValue". renderTableChips() reads it back to compare the shown
// chips with the table ids; "All tables" has an empty value.
PChip *PFeedbackFeedHeader::addChip(const Section &section, const QString &value, std::function<void()> action)
{
    auto *chip = new PChip(section.choices);
    chip->setObjectName(u"feedbackFilterChip"_s);
    chip->setProperty("filterValue", value);
    chip->setCheckable(true);
    // There is no checkmark; styleFilterChip marks the chosen chip by its colours and the group by
    // its weight.
    chip->setShowCheckmark(false);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setSelectedLabelWeight(700);
    chip->setVerticalPadding(4);
    // One of many: each pick (a click, an arrow key, a screen reader's action) sets the chip's
    // value, also when it is the chosen one already; the chosen chip then follows the filters
    // (render()).
    section.choices->addButton(chip, std::move(action));
    // Chips added after the content is visible, such as a new table's chip, stay hidden without
    // this explicit show().
    chip->show();
    return chip;
}

// Builds, in this order, "Save current filter", the saved filters, then the period, stars, table,
// category and sentiment sections.
void PFeedbackFeedHeader::buildPanelContent()
{
    m_content = new QWidget(m_panel);
    m_content->setObjectName(u"feedbackFilterPanelContent"_s);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(16);

    m_save = new QPushButton(m_content);
    m_save->setObjectName(u"feedbackSaveFilterButton"_s);
    m_save->setProperty(PThemeStyleSheet::roleProperty, u"outlined"_s);
    m_save->setCursor(Qt::PointingHandCursor);
    m_save->setIconSize(QSize(18, 18));
    connect(m_save, &QPushButton::clicked, this, [this] { m_actions.save(); });
    column->addWidget(m_save, 0, Qt::AlignLeft);

    // The saved filters' content follows their state (renderSavedFilters).
    m_saved = addSection(u"feedbackSavedFiltersSection"_s);

    // A section whose chips belong to a PChoiceGroup with spacing 8, placed under its title.
    const auto chipSection = [this](const QString &objectName) {
        Section section = addSection(objectName);
        section.choices = new PChoiceGroup(section.box, 8);
        section.box->layout()->addWidget(section.choices);
        return section;
    };
    // The label and the selected test are kept as functions, so each render can relabel and
    // reselect every fixed chip without knowing which filter it belongs to.
    const auto fixedChip = [this](const Section &section, const QString &value, std::function<void()> action,
                                  std::function<QString()> label, std::function<bool(const FeedbackFiltersState &)> selected) {
        m_fixedChips.append({addChip(section, value, std::move(action)), std::move(label), std::move(selected)});
    };

    m_period = chipSection(u"feedbackPeriodSection"_s);
    // Each chip's filterValue is the enum value's name.
    for (const FeedbackPeriodScope period :
         {FeedbackPeriodScope::all, FeedbackPeriodScope::last24h, FeedbackPeriodScope::last7Days, FeedbackPeriodScope::last30Days})
        fixedChip(m_period, FeedbackPeriodScopeX::name(period), [this, period] { m_actions.period(period); },
                  [this, period] { return PFeedbackTexts::periodLabel(this, period); },
                  [period](const FeedbackFiltersState &filters) { return filters.period == period; });

    m_stars = chipSection(u"feedbackStarsSection"_s);
    for (const FeedbackRatingScope rating : {FeedbackRatingScope::all, FeedbackRatingScope::oneStar, FeedbackRatingScope::twoStars,
                                             FeedbackRatingScope::threeStars, FeedbackRatingScope::fourStars, FeedbackRatingScope::fiveStars})
        fixedChip(m_stars, FeedbackRatingScopeX::name(rating), [this, rating] { m_actions.rating(rating); },
                  [this, rating] { return PFeedbackTexts::ratingLabel(this, rating); },
                  [rating](const FeedbackFiltersState &filters) { return filters.rating == rating; });

    // "All tables", then a chip per table (renderTableChips).
    m_table = chipSection(u"feedbackTableSection"_s);
    // "All tables" is not in m_fixedChips; renderPanelContent() styles it separately, chosen
    // exactly when no table id is set.
    m_allTables = addChip(m_table, QString(), [this] { m_actions.table(std::nullopt); });

    m_category = chipSection(u"feedbackCategorySection"_s);
    for (const FeedbackFilter category : {FeedbackFilter::all, FeedbackFilter::food, FeedbackFilter::drinks, FeedbackFilter::service,
                                          FeedbackFilter::atmosphere, FeedbackFilter::value})
        fixedChip(m_category, FeedbackFilterX::name(category), [this, category] { m_actions.category(category); },
                  [this, category] { return PFeedbackTexts::categoryFilterLabel(this, category); },
                  [category](const FeedbackFiltersState &filters) { return filters.category == category; });

    m_sentiment = chipSection(u"feedbackSentimentSection"_s);
    for (const FeedbackPolarityScope polarity : {FeedbackPolarityScope::all, FeedbackPolarityScope::positiveOnly,
                                                 FeedbackPolarityScope::neutralOnly, FeedbackPolarityScope::negativeOnly,
                                                 FeedbackPolarityScope::issueEvidence})
        fixedChip(m_sentiment, FeedbackPolarityScopeX::name(polarity), [this, polarity] { m_actions.polarity(polarity); },
                  [this, polarity] { return PFeedbackTexts::polarityScopeLabel(this, polarity); },
                  [polarity](const FeedbackFiltersState &filters) { return filters.polarity == polarity; });

    // The content goes below the toggle in the panel.
    m_panelLayout->addWidget(m_content);
}

// The order matters: the saved filters first, then the fixed chips and their choices, then the
// table chips are matched before they are styled and chosen.
void PFeedbackFeedHeader::renderPanelContent(const Inputs &inputs)
{
    const FeedbackFiltersState &filters = inputs.filters;
    m_save->setText(PFeedbackStrings::tr(PFeedbackStrings::saveCurrentFeedbackFilter, this));
    m_save->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 18, PColors::primary(this), devicePixelRatioF()));
    // Upper case without the locale's rules, the same in every language; a screen reader says the
    // title as written.
    const auto title = [this](const Section &section, PFeedbackStrings::Key key) {
        const QString text = PFeedbackStrings::tr(key, this);
        section.title->setText(text.toUpper());
        // The accessible name is set only when it differs, as in styleFilterChip. The
        // saved-filters section has no group, so it gets only its title.
        if (section.choices && section.choices->accessibleName() != text)
            section.choices->setAccessibleName(text);
    };
    title(m_saved, PFeedbackStrings::savedFeedbackFilters);
    title(m_period, PFeedbackStrings::filterSectionPeriod);
    title(m_stars, PFeedbackStrings::filterSectionStars);
    title(m_table, PFeedbackStrings::filterSectionTable);
    title(m_category, PFeedbackStrings::filterSectionCategory);
    title(m_sentiment, PFeedbackStrings::filterSectionSentiment);

    renderSavedFilters(inputs);
    // Maps each section's group, the parent of its chips, to its chosen chip. For example, with
    // period last7Days the period group maps to that chip, and a group with no match looks up null
    // and chooses nothing.
    QHash<const QWidget *, PChip *> chosen;
    for (const FixedChip &fixed : std::as_const(m_fixedChips)) {
        const bool selected = fixed.selected(filters);
        styleFilterChip(fixed.chip, fixed.label(), selected);
        if (selected)
            chosen.insert(fixed.chip->parentWidget(), fixed.chip);
    }
    for (const Section *section : {&m_period, &m_stars, &m_category, &m_sentiment})
        section->choices->setChosen(chosen.value(section->choices));
    // Table chips are matched first, so m_tableChipsById has a chip for every table id that is
    // styled below.
    renderTableChips(inputs);
    styleFilterChip(m_allTables, PFeedbackStrings::tr(PFeedbackStrings::tableFilterAll, this), !filters.tableId);
    // A table id that appears twice styles the same chip twice with the same values.
    for (const TableModel &table : inputs.tables)
        styleFilterChip(m_tableChipsById.value(table.id()), POutsideText::name(table.label()), filters.tableId == table.id());
    // A table filter whose table is not in the list chooses no chip.
    m_table.choices->setChosen(filters.tableId ? m_tableChipsById.value(*filters.tableId) : m_allTables);
}

// Compares the ids with the shown chips' values in order. Shown [t1, t2] against ids [t2, t1]
// differ, so the list is rebuilt with both chips kept and put in the new order.
void PFeedbackFeedHeader::renderTableChips(const Inputs &inputs)
{
    QStringList ids;
    for (const TableModel &table : inputs.tables)
        ids.append(table.id());
    QStringList shown;
    for (const PChip *chip : std::as_const(m_tableChips))
        shown.append(chip->property("filterValue").toString());
    if (ids == shown)
        return;

    // A table that stays keeps its chip; a new one gets one; the chip of a table gone goes, its
    // keyboard focus to "All tables".
    QHash<QString, PChip *> kept = m_tableChipsById;
    // kept begins with every old chip. Each reused chip is taken out, so what remains afterwards
    // are the chips of tables that are gone.
    m_tableChips.clear();
    m_tableChipsById.clear();
    for (const QString &id : std::as_const(ids)) {
        if (m_tableChipsById.contains(id))
            continue; // one chip per table, whatever the list holds
        PChip *chip = kept.take(id);
        if (!chip)
            chip = addChip(m_table, id, [this, id] { m_actions.table(id); });
        m_tableChips.append(chip);
        m_tableChipsById.insert(id, chip);
    }
    // The focus is read once, before any chip is removed.
    QWidget *focused = window()->focusWidget();
    for (PChip *gone : std::as_const(kept)) {
        if (gone == focused)
            m_allTables->setFocus(Qt::OtherFocusReason);
        // The chip is taken out of the group before it is retired, so the group no longer refers
        // to it.
        m_table.choices->removeButton(gone);
        PFeedbackWidgets::retire(gone);
    }
    // "All tables" and the tables' chips in the list's order, on screen and for the keyboard.
    QList<QAbstractButton *> order{m_allTables};
    for (PChip *chip : std::as_const(m_tableChips))
        order.append(chip);
    // setOrder gets "All tables" first, followed by the table chips in the list's order.
    m_table.choices->setOrder(order);
}

// The key joins the screen look's key with the saved filters' state. Two presets a/Lunch and
// b/Dinner add "/p:a:Lunch/p:b:Dinner", so a rename, reorder, addition or removal rebuilds the
// part.
void PFeedbackFeedHeader::renderSavedFilters(const Inputs &inputs)
{
    // The content is made anew only when what it shows changes.
    QString key = PScreenLook::key(this);
    // An error counts only while no reload runs. An error during a reload falls through to the
    // spinner, or to the list when a value is held.
    if (inputs.savedFilters.hasError() && !inputs.savedFilters.isLoading())
        key += u"/presets-failed"_s;
    else if (!inputs.savedFilters.hasValue())
        key += u"/presets-loading"_s;
    else
        for (const FeedbackFilterPreset &preset : *inputs.savedFilters.value())
            key += u"/p:"_s + preset.id() + u':' + preset.name();
    // The first call always builds, because m_savedPart is null until then.
    if (m_savedPart && key == m_savedKey)
        return;
    m_savedKey = key;

    // The branches match the key's cases: failure text, spinner, "no saved filters" text, or a
    // flow of chips.
    QWidget *part = nullptr;
    if (inputs.savedFilters.hasError() && !inputs.savedFilters.isLoading()) {
        QLabel *failed = plainLabel(PFeedbackStrings::tr(PFeedbackStrings::feedbackFiltersLoadFailed, this), m_saved.box);
        failed->setObjectName(u"feedbackSavedFiltersFailed"_s);
        PTypography::setStyle(failed, PTextTheme::Style::BodySmall);
        PTypography::setColor(failed, PTypography::TextColor::Error);
        part = failed;
    } else if (!inputs.savedFilters.hasValue()) {
        part = new QWidget(m_saved.box);
        auto *spinner = new PSpinner(part);
        spinner->setObjectName(u"feedbackSavedFiltersLoading"_s);
        spinner->setDiameter(20);
        spinner->setStrokeWidth(2);
        spinner->setColor(PColors::primary(this));
        auto *row = new QHBoxLayout(part);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(spinner);
        row->addStretch(1);
    } else if (inputs.savedFilters.value()->isEmpty()) {
        QLabel *none = plainLabel(PFeedbackStrings::tr(PFeedbackStrings::noSavedFeedbackFilters, this), m_saved.box);
        none->setObjectName(u"feedbackNoSavedFilters"_s);
        PTypography::setStyle(none, PTextTheme::Style::BodySmall);
        PTypography::setColor(none, PTypography::TextColor::Secondary);
        part = none;
    } else {
        part = PFeedbackWidgets::flowBox(8, m_saved.box);
        // previous starts at the save button, so Tab moves from "Save current filter" through the
        // saved chips in list order.
        QWidget *previous = m_save;
        for (const FeedbackFilterPreset &preset : *inputs.savedFilters.value()) {
            auto *chip = new PInputChip(POutsideText::name(preset.name()), part);
            chip->setObjectName(u"feedbackSavedFilterChip"_s);
            chip->setAccessibleName(POutsideText::spoken(chip->text()));
            chip->setProperty("presetId", preset.id());
            chip->setCursor(Qt::PointingHandCursor);
            chip->setDeleteIconSize(18);
            chip->setBorderColor(PColors::border(this));
            chip->setLabelColor(PColors::textPrimary(this));
            chip->setShowCheckmark(false);
            // The preset is captured when the part is built, and the actions receive that copy.
            connect(chip, &QAbstractButton::clicked, this, [this, preset] { m_actions.apply(preset); });
            connect(chip, &PInputChip::deleteRequested, this, [this, preset] { m_actions.remove(preset); });
            part->layout()->addWidget(chip);
            QWidget::setTabOrder(previous, chip);
            previous = chip;
        }
    }
    // The new part is added before the old one is retired, so the section never stands empty
    // between the two.
    m_saved.box->layout()->addWidget(part);
    // Shown at once, so the header's height counts it from now on and it can take the focus.
    part->show();

    // The focus held by what goes passes to the same saved filter's new chip, else to the first
    // one, else to "Save current filter".
    QWidget *focused = window()->focusWidget();
    // Walks up from the focused widget to the old part looking for a presetId. With focus on a
    // chip, or on a widget inside one, it finds that chip's id and the new chip with the same id.
    if (m_savedPart && m_savedPart->isAncestorOf(focused)) {
        QWidget *target = nullptr;
        for (QWidget *widget = focused; widget && widget != m_savedPart && !target; widget = widget->parentWidget()) {
            if (widget->property("presetId").isValid())
                target = savedFilterChipOf(part, widget->property("presetId"));
        }
        // The fallback is the new part's first saved chip. When the part is a label or the spinner
        // there is none, and the focus goes to the save button.
        if (!target)
            target = part->findChild<PInputChip *>(u"feedbackSavedFilterChip"_s);
        (target ? target : m_save)->setFocus(Qt::OtherFocusReason);
    }
    // The old part is retired only after the focus has left it, so the focus never rests on a
    // widget on its way out.
    PFeedbackWidgets::retire(m_savedPart);
    m_savedPart = part;
}
