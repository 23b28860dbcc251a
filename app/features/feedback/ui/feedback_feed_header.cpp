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
#include "platform/widgets/input_chip.h"
#include "platform/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTransform>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using PFeedbackWidgets::plainLabel;

namespace {

PChip *filterChip(const QString &label, const QVariant &value, bool selected, std::function<void()> action, QWidget *parent)
{
    auto *chip = new PChip(label, parent);
    chip->setObjectName(u"feedbackFilterChip"_s);
    chip->setProperty("filterValue", value);
    chip->setCheckable(true);
    chip->setChecked(selected);
    chip->setShowCheckmark(false);
    chip->setCursor(Qt::PointingHandCursor);
    QColor soft = PColors::primary(parent);
    soft.setAlphaF(0.12);
    chip->setSelectedBackground(soft);
    chip->setBackground(Qt::transparent);
    chip->setBorderColor(selected ? QColor(Qt::transparent) : PColors::border(parent));
    chip->setLabelColor(PColors::textSecondary(parent));
    chip->setSelectedLabelColor(PColors::primary(parent));
    chip->setSelectedLabelWeight(700);
    chip->setVerticalPadding(4);
    // One of many: a click sets the chip's value, also when it is the selected one already.
    QObject::connect(chip, &QAbstractButton::clicked, chip, [chip, selected, action = std::move(action)] {
        chip->setChecked(selected);
        action();
    });
    return chip;
}

} // namespace

PFeedbackFeedHeader::PFeedbackFeedHeader(Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
{
    setObjectName(u"feedbackFeedHeader"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 16, 0, 12);
    m_layout->setSpacing(0);

    m_headlineRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_headlineRow);
    row->setContentsMargins(0, 0, 0, 20);
    row->setSpacing(12);
    m_headline = plainLabel(QString(), m_headlineRow);
    m_headline->setObjectName(u"feedbackHeadline"_s);
    PTypography::setStyle(m_headline, PTextTheme::Style::HeadlineSmall);
    PTypography::setWeight(m_headline, 700);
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
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(14, 12, 14, 12);
    m_panelLayout->setSpacing(16);
    m_toggle = new QPushButton(m_panel);
    m_toggle->setObjectName(u"feedbackFiltersToggle"_s);
    m_toggle->setProperty(PThemeStyleSheet::roleProperty, u"outlined"_s);
    m_toggle->setCursor(Qt::PointingHandCursor);
    m_toggle->setIconSize(QSize(18, 18));
    connect(m_toggle, &QPushButton::clicked, this, [this] { m_actions.toggle(); });
    m_panelLayout->addWidget(m_toggle, 0, Qt::AlignLeft);
    m_layout->addWidget(m_panel);
}

void PFeedbackFeedHeader::render(const Inputs &inputs)
{
    const QWidget *context = this;
    const qreal ratio = devicePixelRatioF();
    m_layout->setContentsMargins(0, inputs.wide ? 28 : 16, 0, 12);
    m_headlineRow->setVisible(inputs.wide);
    m_headline->setText(PFeedbackStrings::tr(PFeedbackStrings::feedbackFeedDesktopHeadline, context));
    m_refresh->setText(PGeneralStrings::tr(PGeneralStrings::refresh, context));
    m_refresh->setIcon(PAppIcons::icon(PAppIcons::Kind::Refresh, 18, PColors::primary(context), ratio));
    m_refresh->setStyleSheet(u"QPushButton { color: %1; border: 1px solid %2; background-color: %3; border-radius: 18px; "
                             u"padding: 8px 16px; font-weight: 600; }"_s.arg(PThemeStyleSheet::css(PColors::primary(context)),
                                                                                PThemeStyleSheet::css(PColors::border(context)),
                                                                                PThemeStyleSheet::css(PColors::primarySoft(context))));
    m_panel->setStyleSheet(u"QWidget#feedback-filter-panel { background-color: %1; border: 1px solid %2; border-radius: 14px; }"_s.arg(
        PThemeStyleSheet::css(PColors::panelSurface(context)), PThemeStyleSheet::css(PColors::border(context))));

    const int active = int(PFeedbackTexts::activeFilterLabels(context, inputs.filters, inputs.tables).size());
    m_toggle->setText(active > 0 ? PFeedbackStrings::trArgs(PFeedbackStrings::feedbackFiltersButtonActive, context, {{u"count"_s, active}})
                                 : PFeedbackStrings::tr(PFeedbackStrings::feedbackFiltersButton, context));
    if (inputs.expanded) {
        // The collapse mark: a chevron pointing up.
        QPixmap chevron = PAppIcons::pixmap(PAppIcons::Kind::ChevronRight, 18, PColors::primary(context), ratio);
        chevron = chevron.transformed(QTransform().rotate(-90));
        chevron.setDevicePixelRatio(ratio);
        m_toggle->setIcon(QIcon(chevron));
    } else {
        m_toggle->setIcon(PAppIcons::icon(PAppIcons::Kind::Sliders, 18, PColors::primary(context), ratio));
    }

    // The panel's content is made anew only when what it shows changes.
    QString key;
    if (inputs.expanded) {
        key = PScreenLook::key(context) + inputs.filters.toText();
        if (inputs.savedFilters.hasError() && !inputs.savedFilters.isLoading())
            key += u"/presets-failed"_s;
        else if (!inputs.savedFilters.hasValue())
            key += u"/presets-loading"_s;
        else
            for (const FeedbackFilterPreset &preset : *inputs.savedFilters.value())
                key += u"/p:"_s + preset.id() + u':' + preset.name();
        for (const TableModel &table : inputs.tables)
            key += u"/t:"_s + table.id() + u':' + table.label();
    }
    if (key == m_contentKey && (m_content != nullptr) == inputs.expanded)
        return;
    m_contentKey = key;
    PFeedbackWidgets::retire(m_content);
    m_content = nullptr;
    if (inputs.expanded) {
        m_content = buildPanelContent(inputs);
        m_panelLayout->addWidget(m_content);
    }
}

QWidget *PFeedbackFeedHeader::section(const QString &objectName, const QString &title, QWidget *chips, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(objectName);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // Upper case without the locale's rules, the same in every language.
    QLabel *heading = plainLabel(title.toUpper(), box);
    heading->setObjectName(u"feedbackFilterSectionTitle"_s);
    PTypography::setStyle(heading, PTextTheme::Style::LabelSmall);
    PTypography::setWeight(heading, 700);
    PTypography::setColor(heading, PTypography::TextColor::Secondary);
    column->addWidget(heading);
    chips->setParent(box);
    column->addWidget(chips);
    return box;
}

QWidget *PFeedbackFeedHeader::buildPanelContent(const Inputs &inputs)
{
    auto *content = new QWidget(m_panel);
    content->setObjectName(u"feedbackFilterPanelContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(16);
    const FeedbackFiltersState &filters = inputs.filters;

    auto *save = new QPushButton(PFeedbackStrings::tr(PFeedbackStrings::saveCurrentFeedbackFilter, this), content);
    save->setObjectName(u"feedbackSaveFilterButton"_s);
    save->setProperty(PThemeStyleSheet::roleProperty, u"outlined"_s);
    save->setCursor(Qt::PointingHandCursor);
    save->setIconSize(QSize(18, 18));
    save->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 18, PColors::primary(this), devicePixelRatioF()));
    connect(save, &QPushButton::clicked, this, [this] { m_actions.save(); });
    column->addWidget(save, 0, Qt::AlignLeft);

    // Saved filters.
    QWidget *saved = nullptr;
    if (inputs.savedFilters.hasError() && !inputs.savedFilters.isLoading()) {
        QLabel *failed = plainLabel(PFeedbackStrings::tr(PFeedbackStrings::feedbackFiltersLoadFailed, this), nullptr);
        failed->setObjectName(u"feedbackSavedFiltersFailed"_s);
        PTypography::setStyle(failed, PTextTheme::Style::BodySmall);
        PTypography::setColor(failed, PTypography::TextColor::Error);
        saved = failed;
    } else if (!inputs.savedFilters.hasValue()) {
        auto *spinner = new PSpinner;
        spinner->setObjectName(u"feedbackSavedFiltersLoading"_s);
        spinner->setDiameter(20);
        spinner->setStrokeWidth(2);
        spinner->setColor(PColors::primary(this));
        auto *holder = new QWidget;
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(spinner);
        row->addStretch(1);
        saved = holder;
    } else if (inputs.savedFilters.value()->isEmpty()) {
        QLabel *none = plainLabel(PFeedbackStrings::tr(PFeedbackStrings::noSavedFeedbackFilters, this), nullptr);
        none->setObjectName(u"feedbackNoSavedFilters"_s);
        PTypography::setStyle(none, PTextTheme::Style::BodySmall);
        PTypography::setColor(none, PTypography::TextColor::Secondary);
        saved = none;
    } else {
        saved = PFeedbackWidgets::flowBox(8, nullptr);
        for (const FeedbackFilterPreset &preset : *inputs.savedFilters.value()) {
            auto *chip = new PInputChip(POutsideText::name(preset.name()), saved);
            chip->setObjectName(u"feedbackSavedFilterChip"_s);
            chip->setProperty("presetId", preset.id());
            chip->setCursor(Qt::PointingHandCursor);
            chip->setDeleteIconSize(18);
            chip->setBorderColor(PColors::border(this));
            chip->setLabelColor(PColors::textPrimary(this));
            chip->setShowCheckmark(false);
            connect(chip, &QAbstractButton::clicked, this, [this, preset] { m_actions.apply(preset); });
            connect(chip, &PInputChip::deleteRequested, this, [this, preset] { m_actions.remove(preset); });
            saved->layout()->addWidget(chip);
        }
    }
    column->addWidget(section(u"feedbackSavedFiltersSection"_s, PFeedbackStrings::tr(PFeedbackStrings::savedFeedbackFilters, this),
                              saved, content));

    const auto chips = [&](auto makeChips) {
        QWidget *flow = PFeedbackWidgets::flowBox(8, nullptr);
        makeChips(flow);
        return flow;
    };

    column->addWidget(section(u"feedbackPeriodSection"_s, PFeedbackStrings::tr(PFeedbackStrings::filterSectionPeriod, this),
                              chips([&](QWidget *flow) {
                                  for (const FeedbackPeriodScope period : {FeedbackPeriodScope::all, FeedbackPeriodScope::last24h,
                                                                           FeedbackPeriodScope::last7Days, FeedbackPeriodScope::last30Days})
                                      flow->layout()->addWidget(filterChip(PFeedbackTexts::periodLabel(this, period),
                                                                           FeedbackPeriodScopeX::name(period), filters.period == period,
                                                                           [this, period] { m_actions.period(period); }, flow));
                              }),
                              content));
    column->addWidget(section(u"feedbackStarsSection"_s, PFeedbackStrings::tr(PFeedbackStrings::filterSectionStars, this),
                              chips([&](QWidget *flow) {
                                  for (const FeedbackRatingScope rating :
                                       {FeedbackRatingScope::all, FeedbackRatingScope::oneStar, FeedbackRatingScope::twoStars,
                                        FeedbackRatingScope::threeStars, FeedbackRatingScope::fourStars, FeedbackRatingScope::fiveStars})
                                      flow->layout()->addWidget(filterChip(PFeedbackTexts::ratingLabel(this, rating),
                                                                           FeedbackRatingScopeX::name(rating), filters.rating == rating,
                                                                           [this, rating] { m_actions.rating(rating); }, flow));
                              }),
                              content));
    column->addWidget(section(u"feedbackTableSection"_s, PFeedbackStrings::tr(PFeedbackStrings::filterSectionTable, this),
                              chips([&](QWidget *flow) {
                                  flow->layout()->addWidget(filterChip(PFeedbackStrings::tr(PFeedbackStrings::tableFilterAll, this),
                                                                       QString(), !filters.tableId,
                                                                       [this] { m_actions.table(std::nullopt); }, flow));
                                  for (const TableModel &table : inputs.tables) {
                                      const QString id = table.id();
                                      flow->layout()->addWidget(filterChip(POutsideText::name(table.label()), id, filters.tableId == id,
                                                                           [this, id] { m_actions.table(id); }, flow));
                                  }
                              }),
                              content));
    column->addWidget(section(u"feedbackCategorySection"_s, PFeedbackStrings::tr(PFeedbackStrings::filterSectionCategory, this),
                              chips([&](QWidget *flow) {
                                  for (const FeedbackFilter category : {FeedbackFilter::all, FeedbackFilter::food, FeedbackFilter::drinks,
                                                                        FeedbackFilter::service, FeedbackFilter::atmosphere, FeedbackFilter::value})
                                      flow->layout()->addWidget(filterChip(PFeedbackTexts::categoryFilterLabel(this, category),
                                                                           FeedbackFilterX::name(category), filters.category == category,
                                                                           [this, category] { m_actions.category(category); }, flow));
                              }),
                              content));
    column->addWidget(section(u"feedbackSentimentSection"_s, PFeedbackStrings::tr(PFeedbackStrings::filterSectionSentiment, this),
                              chips([&](QWidget *flow) {
                                  for (const FeedbackPolarityScope polarity :
                                       {FeedbackPolarityScope::all, FeedbackPolarityScope::positiveOnly, FeedbackPolarityScope::neutralOnly,
                                        FeedbackPolarityScope::negativeOnly, FeedbackPolarityScope::issueEvidence})
                                      flow->layout()->addWidget(filterChip(PFeedbackTexts::polarityScopeLabel(this, polarity),
                                                                           FeedbackPolarityScopeX::name(polarity), filters.polarity == polarity,
                                                                           [this, polarity] { m_actions.polarity(polarity); }, flow));
                              }),
                              content));
    return content;
}
