/*
 * Builds the designer screen: an app bar, a body holding the preview and the options panel, and a
 * bottom bar whose submit pops the navigation with the current export options. A
 * PQrDesignerSession holds the editing state. The option parts edit it, and its changed signal
 * drives updatePreview, which feeds both previews and starts a logo load when the design asks for
 * one. render() merges the restaurant and design-store providers into the session: on its first
 * run it replaces the state, and later it only refreshes the saved designs or takes over a new
 * initial design the owner has not edited. arrange() moves the preview and panel between a
 * side-by-side layout and a single column on each resize, while the save and delete coroutines run
 * through screen actions and write their outcome back into the session.
 */
#include "app/features/qr_codes/ui/designer/qr_designer_page.h"

#include "app/features/qr_codes/domain/qr_code_design_notifier.h"
#include "app/features/qr_codes/domain/qr_code_template.h"
#include "app/features/qr_codes/export/qr_code_export_geometry.h"
#include "app/features/qr_codes/export/qr_logo_loader.h"
#include "app/features/qr_codes/ui/designer/qr_design_name_dialog.h"
#include "app/features/qr_codes/ui/designer/qr_designer_code_section.h"
#include "app/features/qr_codes/ui/designer/qr_designer_controls.h"
#include "app/features/qr_codes/ui/designer/qr_designer_copies_part.h"
#include "app/features/qr_codes/ui/designer/qr_designer_frame_section.h"
#include "app/features/qr_codes/ui/designer/qr_designer_logo_loader.h"
#include "app/features/qr_codes/ui/designer/qr_designer_preview.h"
#include "app/features/qr_codes/ui/designer/qr_designer_saved_designs_part.h"
#include "app/features/qr_codes/ui/designer/qr_designer_session.h"
#include "app/features/qr_codes/ui/designer/qr_designer_templates_part.h"
#include "app/features/qr_codes/ui/designer/qr_designer_text_section.h"
#include "app/features/qr_codes/ui/designer/qr_designer_warnings_part.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/theme_style_sheet.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/ui/widgets/confirm_dialog.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/plain_widgets.h"
#include "platform/async/async.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/collapsible_section.h"
#include "platform/widgets/reading_order.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// arrange() compares this against the window width capped at the page's maximum width, so a window
// wider than that cap is judged by the cap.
constexpr int kWideBreakpoint = 900;
// Far above the preview's 1: the options panel reaches its bound at every wide width.
constexpr int kPanelStretch = 1000;

} // namespace

// Every widget is built once here; arrange() later only moves them between layouts, and render()
// fills in texts, icons and the state from the stores. The order matters: the session must exist
// before buildPanel(), whose parts take it by reference, and the scroll areas and m_column must
// exist before arrange() places the preview and panel into them.
PQrDesignerPage::PQrDesignerPage(ProviderContainer &container, PNavigation &navigation, PQrDesignerRequest request,
                                 QWidget *parent)
    : PScreen(container, parent)
    , m_navigation(navigation)
    , m_request(std::move(request))
{
    setObjectName(u"qrDesignerPage"_s);
    // Paints the Window colour that render() puts into the palette.
    setAutoFillBackground(true);
    // Escape reaches the page from whatever control of it has the focus; the page itself is no
    // stop of the Tab key (nor a control a screen reader should find).
    setFocusPolicy(Qt::NoFocus);
    // The parts are made for the request alone; the first render() starts again with the store.
    const PQrCodeDesign requested = m_request.pendingDesign   ? *m_request.pendingDesign
                                    : m_request.optionsDesign ? *m_request.optionsDesign
                                                              : PQrCodeTemplate::classicSafe().toDesign();
    // Parented to the page, so Qt deletes it together with the page.
    m_session = new PQrDesignerSession(startState(requested, {}), this);
    // changed fires on session edits, so a change made in any part redraws the preview.
    connect(m_session, &PQrDesignerSession::changed, this, &PQrDesignerPage::updatePreview);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // m_normal holds everything except the fullscreen preview; togglePreviewFullscreen hides it
    // and adds that preview beside it in the root layout, so the preview then fills the page.
    m_normal = new QWidget(this);
    root->addWidget(m_normal);
    auto *normal = new QVBoxLayout(m_normal);
    normal->setContentsMargins(0, 0, 0, 0);
    normal->setSpacing(0);

    // App bar: back arrow and the title on one line.
    auto *appBar = new QWidget(m_normal);
    appBar->setObjectName(u"qrDesignerAppBar"_s);
    auto *bar = new QHBoxLayout(appBar);
    bar->setContentsMargins(8, 8, 16, 8);
    m_back = new QToolButton(appBar);
    m_back->setObjectName(u"qrDesignerBack"_s);
    m_back->setAutoRaise(true);
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setCursor(Qt::PointingHandCursor);
    m_title = PQrDesignerControls::label(appBar, PTextTheme::Style::TitleLarge);
    m_title->setObjectName(u"qrDesignerTitle"_s);
    PReadingOrder::markTitle(m_title);
    m_title->setWordWrap(false);
    // With word wrap off, the Ignored policy keeps a long title from raising the window's minimum
    // width; the label takes the width the bar gives it.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bar->addWidget(m_back);
    bar->addSpacing(8);
    bar->addWidget(m_title, 1);
    normal->addWidget(appBar);

    m_body = new QWidget(m_normal);
    m_body->setObjectName(u"qrDesignerBody"_s);
    auto *body = new QHBoxLayout(m_body);
    body->setSpacing(16);
    // With the Maximum policy each gap can shrink from its hint down to zero, so the gaps centre
    // the body without holding the window wide; arrange() sets their size and keeps both when it
    // rebuilds the layout.
    m_leftGap = new QSpacerItem(0, 0, QSizePolicy::Maximum, QSizePolicy::Minimum);
    m_rightGap = new QSpacerItem(0, 0, QSizePolicy::Maximum, QSizePolicy::Minimum);
    // Until arrange() first runs, the body holds only these two gaps; arrange() detects its first
    // run by a count of two.
    body->addSpacerItem(m_leftGap);
    body->addSpacerItem(m_rightGap);
    normal->addWidget(m_body, 1);

    // Bottom bar: Cancel and the action, at the right end, under a border line.
    auto *bottomBar = new QWidget(m_normal);
    bottomBar->setObjectName(u"qrDesignerBottomBar"_s);
    auto *bottom = new QHBoxLayout(bottomBar);
    bottom->setContentsMargins(16, 12, 16, 12);
    bottom->addStretch(1);
    m_cancel = new QPushButton(bottomBar);
    m_cancel->setObjectName(u"qrDesignerCancel"_s);
    // The theme style sheet picks the button's look from this role property.
    m_cancel->setProperty(PThemeStyleSheet::roleProperty, u"text"_s);
    m_submit = new QPushButton(bottomBar);
    m_submit->setObjectName(u"qrDesignerSubmit"_s);
    m_submit->setProperty(PThemeStyleSheet::roleProperty, u"filled"_s);
    m_submit->setIconSize(QSize(18, 18));
    bottom->addWidget(m_cancel);
    bottom->addSpacing(8);
    bottom->addWidget(m_submit);
    normal->addWidget(bottomBar);

    // The inline preview is made with false; the fullscreen one is made with true in
    // togglePreviewFullscreen.
    m_preview = new PQrDesignerPreview(false, m_body);
    connect(m_preview, &PQrDesignerPreview::fullscreenToggled, this, &PQrDesignerPage::togglePreviewFullscreen);

    // Two scroll areas: in the wide layout the panel scrolls alone beside the preview, and in the
    // narrow one the column scrolls preview and panel together; arrange() shows only one of them
    // at a time.
    m_panelScroll = PPlainWidgets::scrollColumn(nullptr, m_body);
    m_panelScroll->setObjectName(u"qrDesignerPanelScroll"_s);
    m_columnScroll = PPlainWidgets::scrollColumn(nullptr, m_body);
    m_columnScroll->setObjectName(u"qrDesignerColumnScroll"_s);
    // Has no parent until setWidget below moves it into the column scroll area.
    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(16);
    m_columnScroll->setWidget(m_column);
    // Backgrounds are off so that the page's own background shows through the scroll areas.
    for (QScrollArea *scroll : {m_panelScroll, m_columnScroll})
        scroll->setAutoFillBackground(false);
    m_column->setAutoFillBackground(false);

    // The panel has no parent yet; arrange() puts it into one of the scroll areas.
    m_panel = buildPanel();

    // Back and Cancel pop without a value, which means the designer was left without a choice.
    connect(m_back, &QToolButton::clicked, this, [this] { m_navigation.pop(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_navigation.pop(); });
    // Only submit pops with the chosen options.
    connect(m_submit, &QPushButton::clicked, this, &PQrDesignerPage::submit);

    followTheme();
    // arrange() runs once before any resize so that the preview and panel sit in a layout;
    // render() then fills the texts and starts the session from the stores.
    arrange();
    render();
}

PQrDesignerPage::~PQrDesignerPage() = default;

// Only options.design is replaced; every other export option comes unchanged from the request.
PQrDesignerState PQrDesignerPage::startState(const PQrCodeDesign &initial, const QList<PQrCodeDesignRecord> &records) const
{
    PQrDesignerState::Context context;
    context.restaurantName = m_request.restaurantName;
    context.restaurantLogoUrl = m_request.restaurantLogoUrl;
    // Without tables the label is empty.
    context.firstTableLabel = m_request.tables.isEmpty() ? QString() : m_request.tables.first().label();
    // At least 1: an empty table list counts as 1, while 5 tables count as 5.
    context.tableCount = int(std::max<qsizetype>(1, m_request.tables.size()));
    context.allowCopies = m_request.allowCopies;
    context.savedDesigns = records;
    PQrCodeExportOptions options = m_request.options;
    options.design = initial;
    return PQrDesignerState::start(options, context);
}

const PQrDesignerState &PQrDesignerPage::state() const
{
    return m_session->state();
}

const QList<PQrCodeDesignRecord> &PQrDesignerPage::savedDesigns() const
{
    // The saved designs as the session's state holds them; render() keeps them in step with the
    // store.
    return m_session->state().context().savedDesigns;
}

bool PQrDesignerPage::canMutateDesigns() const
{
    return m_session->canMutateDesigns();
}

// The parts appear on screen in the order they are added. Each part gets the session by reference
// and renders from it as soon as it is built.
QWidget *PQrDesignerPage::buildPanel()
{
    auto *panel = new QWidget;
    panel->setObjectName(u"qrDesignerOptions"_s);
    panel->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 4, 16);
    column->setSpacing(10);

    // Its text and visibility are set by render(), from the table count.
    m_bulkNote = PQrDesignerControls::label(panel, PTextTheme::Style::BodySmall);
    m_bulkNote->setObjectName(u"qrDesignerBulkNote"_s);
    PTypography::setColor(m_bulkNote, PTypography::TextColor::Secondary);
    column->addWidget(m_bulkNote);

    // Templates and saved designs share the first section, expanded at first.
    m_templatesSection = new PCollapsibleSection(QString(), panel);
    m_templatesSection->setObjectName(u"qrDesignerTemplates"_s);
    m_templates = new PQrDesignerTemplatesPart(*m_session, m_templatesSection);
    m_templatesSection->addWidget(m_templates);
    m_savedDesigns = new PQrDesignerSavedDesignsPart(*m_session, m_templatesSection);
    m_templatesSection->addWidget(m_savedDesigns);
    m_templatesSection->setExpanded(true);
    // The click handler does not wait. The coroutine checks on its own, after each await, whether
    // the page is still there.
    connect(m_savedDesigns, &PQrDesignerSavedDesignsPart::saveRequested, this,
            [this] { PAsync::fireAndForget(saveCurrentDesign()); });
    connect(m_savedDesigns, &PQrDesignerSavedDesignsPart::deleteRequested, this,
            [this](const PQrCodeDesignRecord &record) { PAsync::fireAndForget(confirmDeleteSavedDesign(record)); });
    column->addWidget(m_templatesSection);

    column->addWidget(new PQrDesignerFrameSection(*m_session, panel));
    column->addWidget(new PQrDesignerCodeSection(*m_session, panel));
    column->addWidget(new PQrDesignerTextSection(*m_session, panel));
    column->addWidget(new PQrDesignerCopiesPart(*m_session, panel));
    column->addWidget(new PQrDesignerWarningsPart(*m_session, panel));
    // The stretch keeps the sections at the top when they are shorter than the scroll area.
    column->addStretch(1);
    return panel;
}

// Each run recomputes everything from the request, the two providers and the theme, so it can run
// any number of times; the session is rebuilt only on the first run.
void PQrDesignerPage::render()
{
    // The designs of the restaurant the designer was opened for, while it is the current one.
    const AsyncValue<std::optional<RestaurantModel>> restaurant = watcher().watch(restaurantNotifierProvider);
    // An id is set only when the restaurant value is loaded, free of error and holds a restaurant;
    // loading, an error or no restaurant all give nullopt.
    const std::optional<QString> currentId = restaurant.hasValue() && !restaurant.hasError() && *restaurant.value()
                                                 ? std::optional<QString>((*restaurant.value())->id())
                                                 : std::nullopt;
    const AsyncValue<PQrCodeDesignState> designs = watcher().watch(qrCodeDesignNotifierProvider);
    std::optional<PQrCodeDesignState> store;
    // The store counts only while it holds the designs of the restaurant the page was opened for.
    // While it holds another restaurant's designs, or when the request has no id, store stays
    // empty and so does the saved list.
    if (designs.hasValue() && !designs.hasError() && designs.value()->restaurantId == m_request.restaurantId
        && m_request.restaurantId)
        store = *designs.value();
    // Saving and deleting need all three conditions. Example: the request is for restaurant a and
    // the store holds a's designs, but the current restaurant is b; currentId differs, so
    // canMutate is false.
    const bool canMutate = m_request.restaurantId && currentId == m_request.restaurantId && store.has_value();
    const QList<PQrCodeDesignRecord> records = store ? store->records : QList<PQrCodeDesignRecord>();

    // The initial design: a pending one, else the store's active one, else the options'.
    const PQrCodeDesign initial = m_request.pendingDesign   ? *m_request.pendingDesign
                                  : store                   ? store->activeDesign
                                  : m_request.optionsDesign ? *m_request.optionsDesign
                                                            : PQrCodeTemplate::classicSafe().toDesign();
    m_session->batch([&] {
        m_session->setCanMutateDesigns(canMutate);
        // The first run rebuilds the whole state, now with the saved designs. Later runs keep the
        // owner's edits: they refresh the list and take a new initial design only while the owner
        // has changed nothing.
        if (!m_started) {
            m_session->edit([&](PQrDesignerState &s) { s = startState(initial, records); });
            m_started = true;
        } else {
            m_session->edit([&](PQrDesignerState &s) {
                s.setSavedDesigns(records);
                // Example: the constructor's render() sees no store yet and starts from the
                // options' design; when the store loads, its active design differs from that
                // design, so it is applied unless the owner has already edited.
                if (!s.hasUserChangedDesign() && !PQrDesignerState::sameInitialDesign(m_initialDesign, initial)) {
                    s.setHasProvidedDesign(true);
                    s.applyDesign(initial, {.userInitiated = false});
                }
            });
        }
    });
    // Remembered even when not applied, so the next run compares against the design this run saw
    // rather than reapplying it.
    m_initialDesign = initial;

    QPalette background = palette();
    background.setColor(QPalette::Window, PColors::pageBackground(this));
    setPalette(background);
    PQrDesignerControls::colorSection(m_templatesSection, {});
    // The submit button is filled, so its icon takes the colour drawn on the primary colour.
    const QColor onPrimary = PColorScheme::of(PColors::isDark(this)).onPrimary;
    m_title->setText(m_request.title);
    m_back->setIcon(PAppIcons::icon(PAppIcons::Kind::Back, 24, PColors::textPrimary(this), devicePixelRatioF()));
    // The back arrow pops exactly as Cancel does, so it takes the same text as its tooltip.
    PAccessibleName::setToolTip(m_back, PGeneralStrings::tr(PGeneralStrings::cancel, this));
    m_cancel->setText(PGeneralStrings::tr(PGeneralStrings::cancel, this));
    m_submit->setText(m_request.actionLabel);
    m_submit->setIcon(PAppIcons::icon(m_request.actionIcon, 18, onPrimary, devicePixelRatioF()));
    const int tables = int(m_request.tables.size());
    m_bulkNote->setText(PQrCodesStrings::trArgs(PQrCodesStrings::exportPreviewBulkNote, this, {{u"count"_s, tables}}));
    // Shown only for more than one table: with 3 tables the note appears with count 3, and with 1
    // table it is hidden.
    m_bulkNote->setVisible(tables > 1);
    m_templatesSection->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerTemplates, this));
    m_preview->retranslate();
    // The fullscreen preview exists only while it is open.
    if (m_fullscreenPreview)
        m_fullscreenPreview->retranslate();
    updatePreview();
}

// The first table stands in for all of them: its URL is the QR data and its label the table text,
// and both are empty without tables.
void PQrDesignerPage::updatePreview()
{
    PQrDesignerPreview::Content content;
    content.options = state().currentOptions();
    content.qrData = m_request.tables.isEmpty() ? QString() : m_request.tables.first().qrUrl(m_request.guestFeedbackBase);
    content.restaurantName = m_request.restaurantName;
    content.tableLabel = m_request.tables.isEmpty() ? QString() : m_request.tables.first().label();
    content.cardCount = state().cardCount();
    content.pageLayout = PQrCodeExportGeometry::pdfPageLayout(content.options);
    content.format = m_request.format;
    const PQrCodeDesign &design = *content.options.design;
    // A logo is wanted only when it has a URL and a scale above 0; at scale 0 nothing is loaded
    // and no notice is shown.
    const bool wantsLogo = design.logoUrl() && design.qrStyle().logoScale() > 0;
    if (wantsLogo)
        loadLogo(design.logoUrl()->trimmed());
    // A logo that could not be loaded is said while the design shows one.
    const QString notice = wantsLogo && m_logoFailed && design.logoUrl()->trimmed() == m_logoUrl
                               ? PQrCodesStrings::tr(PQrCodesStrings::qrDesignerLogoLoadFailed, this)
                               : QString();
    // Either preview may be missing: the fullscreen one is null while it is closed.
    for (PQrDesignerPreview *preview : {m_preview, m_fullscreenPreview}) {
        if (!preview)
            continue;
        preview->setContent(content);
        preview->setNotice(notice);
    }
}

// At most one load runs per distinct URL: asking again for the current URL returns at once,
// whether its load is running, done or failed, so a failed logo is retried only after another URL
// was asked for in between.
void PQrDesignerPage::loadLogo(const QString &url)
{
    if (url.isEmpty() || url == m_logoUrl)
        return;
    m_logoUrl = url;
    // Reset so that a failure of the previous URL is not reported for this one.
    m_logoFailed = false;
    const PQrLogoLoader loader = container().read(qrDesignerLogoLoaderProvider);
    // The coroutine takes everything by value so that it outlives this call; the page is held
    // through a QPointer because it may be gone before the load ends.
    auto load = [](QPointer<PQrDesignerPage> page, PQrLogoLoader loader, QString url) -> QCoro::Task<void> {
        // The preview goes on without the logo and says so; an export with it names the logo.
        auto loading = loader.load(url, 0.18);
        // Ties the load to the page; screenGone then reports a page that went away while it
        // waited.
        auto run = PScreenAction::run(QPointer<QWidget>(page.data()), page->container(), std::move(loading), {}, QString());
        const PScreenActionValue<std::optional<QImage>> loaded = co_await std::move(run);
        if (loaded.screenGone || !page)
            co_return;
        // value_or(nullopt) folds a failed run and a loader that returned no image into the same
        // empty result, which showLogo records as a failure.
        page->showLogo(url, loaded.value.value_or(std::nullopt));
    };
    PAsync::fireAndForget(load(QPointer<PQrDesignerPage>(this), loader, url));
}

// Results for a URL other than the one asked for last are dropped. Example: the owner switches
// from A to B while A loads, so A's late image is ignored.
void PQrDesignerPage::showLogo(const QString &url, std::optional<QImage> logo)
{
    if (url != m_logoUrl)
        return;
    // Set before updatePreview so that the notice reflects this result.
    m_logoFailed = !logo;
    m_logo = std::move(logo);
    m_preview->setLogo(m_logo);
    if (m_fullscreenPreview)
        m_fullscreenPreview->setLogo(m_logo);
    updatePreview();
}

void PQrDesignerPage::selectTemplate(const QString &templateId)
{
    // Selects as if the template had been picked in the templates part.
    m_templates->selectTemplate(templateId);
}

void PQrDesignerPage::submit()
{
    // The options travel as a QVariant, which the metatype declared in the header allows.
    m_navigation.pop(QVariant::fromValue(state().currentOptions()));
}

void PQrDesignerPage::togglePreviewFullscreen()
{
    // The fullscreen preview is built anew on each entry and deleted on exit, so here it receives
    // the current logo and content that it missed while it did not exist.
    m_fullscreen = !m_fullscreen;
    if (m_fullscreen) {
        m_fullscreenPreview = new PQrDesignerPreview(true, this);
        m_fullscreenPreview->setObjectName(u"qrDesignerFullscreenPreview"_s);
        connect(m_fullscreenPreview, &PQrDesignerPreview::fullscreenToggled, this,
                &PQrDesignerPage::togglePreviewFullscreen);
        m_fullscreenPreview->setLogo(m_logo);
        // Added to the root layout beside m_normal, which is hidden next, so it fills the page.
        layout()->addWidget(m_fullscreenPreview);
        m_normal->hide();
        m_fullscreenPreview->show();
        updatePreview();
        // Keyboard input now starts at the fullscreen preview.
        m_fullscreenPreview->setFocus();
    } else {
        m_fullscreenPreview->hide();
        // deleteLater, because this may run from the preview's own fullscreenToggled signal;
        // deleting it at once would destroy the sender during its emission.
        m_fullscreenPreview->deleteLater();
        m_fullscreenPreview = nullptr;
        m_normal->show();
        setFocus();
    }
}

QCoro::Task<void> PQrDesignerPage::saveCurrentDesign()
{
    // Guards against a second save: nothing happens without the right to change designs or while a
    // save is already running.
    if (!m_session->canMutateDesigns() || m_session->isSavingDesign())
        co_return;
    const QPointer<PQrDesignerPage> self(this);
    // The dialog suggests the next generated name from the current saved designs.
    auto asking = ask(new PQrDesignNameDialog(PQrDesignerState::nextGeneratedDesignName(savedDesigns()), this),
                      &PQrDesignNameDialog::name);
    const std::optional<QString> name = co_await std::move(asking);
    // Across the dialog the page may have gone, the owner may have cancelled (no name) or the
    // restaurant may have changed; any of these ends the save before the saving flag is set.
    if (!self || !name || !m_session->canMutateDesigns())
        co_return;
    m_session->setSavingDesign(true);
    PQrCodeDesign::Changes changes;
    changes.name = *name;
    // The copy keeps the current design under the new name, without its id.
    changes.clearId = true;
    const PQrCodeDesign design =
        PQrExportFlow::withoutInjectedRestaurantLogo(state().currentDesign().copyWith(changes), m_request.restaurantLogoUrl);
    // The store reports a failed save itself.
    POwnerAction::starts();
    auto saving = container().notifier(qrCodeDesignNotifierProvider).saveDesign(design);
    // On failure the fixed save-failed text is shown; on success the value holds the record the
    // store returned, if any.
    auto run = runAction(std::move(saving),
                         PScreenAction::fixed(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignSaveFailedToast, this)),
                         QString());
    const PScreenActionValue<std::optional<PQrCodeDesignRecord>> saved = co_await std::move(run);
    // The page is gone, so the session is not touched.
    if (saved.screenGone)
        co_return;
    // The saving flag is cleared in every outcome the page still sees. Only a returned record is
    // selected, which marks its entry in the saved list.
    m_session->batch([&] {
        m_session->setSavingDesign(false);
        // No record: the store declined (another restaurant meanwhile); nothing is said.
        if (saved && *saved.value) {
            const PQrCodeDesignRecord record = **saved.value;
            m_session->edit([&record](PQrDesignerState &s) { s.selectSavedRecord(record); });
        }
    });
    // The toast follows only a real record, after the session has been updated.
    if (saved && *saved.value)
        container().read(messageToastProvider)
            ->showInfo(this, PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignSavedToast, this));
}

// The record is taken by value so that it survives the await on the dialog even if the list it
// came from changes meanwhile.
QCoro::Task<void> PQrDesignerPage::confirmDeleteSavedDesign(PQrCodeDesignRecord record)
{
    const QPointer<PQrDesignerPage> self(this);
    PConfirmDialog::Texts texts;
    texts.title = PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDeleteDesignTitle, this);
    texts.paragraphs = {PQrCodesStrings::trArgs(PQrCodesStrings::qrDesignerDeleteDesignMessage, this,
                                                {{u"name"_s, PQrDesignerSavedDesignsPart::savedDesignLabel(record, this)}})};
    texts.cancel = PGeneralStrings::tr(PGeneralStrings::cancel, this);
    texts.confirm = PGeneralStrings::tr(PGeneralStrings::delete_, this);
    auto asking = ask(new PConfirmDialog(texts, u"qrDesignerDeleteDesignConfirm"_s, true, this), &PConfirmDialog::confirmed);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Anything but true stops here: Cancel gives false, and a dialog closed without an answer
    // gives nullopt.
    if (!self || confirmed != true)
        co_return;
    auto deleting = deleteSavedDesign(record);
    co_await std::move(deleting);
}

QCoro::Task<void> PQrDesignerPage::deleteSavedDesign(PQrCodeDesignRecord record)
{
    // The guard works per record: a second delete of the same id while the first runs is dropped,
    // but deletes of different records may overlap.
    if (!m_session->canMutateDesigns() || m_session->isDeletingDesign(record.id()))
        co_return;
    m_session->setDeletingDesign(record.id(), true);
    // Both are taken before the await, because render() may refresh the saved designs while the
    // store works.
    const bool wasSelected = state().selectedSavedDesignId() == record.id();
    const PQrCodeDesign fallback = state().fallbackDesignAfterDeletedRecord(record.id());
    // The store reports a failed deletion itself; the design on screen stays.
    POwnerAction::starts();
    auto deleting = container().notifier(qrCodeDesignNotifierProvider).deleteDesign(record.id());
    auto run = runAction(std::move(deleting),
                         PScreenAction::fixed(PQrCodesStrings::tr(PQrCodesStrings::qrDesignerDesignDeleteFailedToast, this)),
                         QString());
    const PScreenActionResult deleted = co_await std::move(run);
    if (deleted.screenGone)
        co_return;
    m_session->batch([&] {
        m_session->setDeletingDesign(record.id(), false);
        // The editor changes only when the deleted design was the selected one; deleting any other
        // leaves the design on screen alone.
        if (deleted && wasSelected)
            m_session->edit([&fallback](PQrDesignerState &s) { s.applyDesign(fallback, {}); });
    });
}

void PQrDesignerPage::arrange()
{
    // Example: with a window 200 px wider than the page's maximum width, available is that maximum
    // and each gap gets 100 px; at or below the maximum both gaps are 0.
    const int available = std::min(width(), PContentConstraint::pageMaxWidth);
    const bool wide = available >= kWideBreakpoint;
    auto *body = static_cast<QHBoxLayout *>(m_body->layout());
    // Beyond the page's width the body is centred between two gaps that may shrink: margins would
    // hold the window at the width it had when they were set.
    const int side = std::max(0, (width() - available) / 2);
    body->setContentsMargins(16, 8, 16, 8);
    // Only the two gaps until the first arrangement.
    if (wide != m_wide || body->count() == 2) {
        m_wide = wide;
        // Takes every item out. The two gaps are kept so they can be added again; delete frees
        // only the layout's wrapper of a widget, not the widget itself.
        while (QLayoutItem *item = body->takeAt(0)) {
            if (item != m_leftGap && item != m_rightGap)
                delete item;
        }
        body->addSpacerItem(m_leftGap);
        auto *column = static_cast<QVBoxLayout *>(m_column->layout());
        if (wide) {
            column->removeWidget(m_preview);
            if (m_columnScroll->widget() == m_column)
                column->removeWidget(m_panel);
            // Moves the preview from the column back into the body before the body's layout takes
            // it.
            m_preview->setParent(m_body);
            // Undoes the fixed height of the narrow layout, which had set the minimum and maximum
            // height to the same value.
            m_preview->setMinimumHeight(120);
            m_preview->setMaximumHeight(QWIDGETSIZE_MAX);
            // The panel moves into the panel scroll area, which now parents it.
            m_panelScroll->setWidget(m_panel);
            // The options take their width (up to the bound set below) before the preview: a
            // bound, not a fixed width, so that the wide arrangement never holds the window wider
            // than the narrow one it takes below the breakpoint.
            body->addWidget(m_preview, 1);
            body->addWidget(m_panelScroll, kPanelStretch);
            m_columnScroll->hide();
            m_panelScroll->show();
        } else {
            // takeWidget releases the panel from the scroll area without deleting it, so the
            // column can take it.
            if (m_panelScroll->widget() == m_panel)
                m_panelScroll->takeWidget();
            // Preview first, then the panel, so the narrow column scrolls both together.
            column->insertWidget(0, m_preview);
            column->insertWidget(1, m_panel);
            body->addWidget(m_columnScroll, 1);
            m_panelScroll->hide();
            m_columnScroll->show();
        }
        body->addSpacerItem(m_rightGap);
        m_preview->show();
        m_panel->show();
    }
    for (QSpacerItem *gap : {m_leftGap, m_rightGap})
        gap->changeSize(side, 0, QSizePolicy::Maximum, QSizePolicy::Minimum);
    // A layout does not notice that a spacer changed size until it is invalidated.
    body->invalidate();
    // The available width less the body's left and right margins of 16 px each.
    const int inner = available - 32;
    if (m_wide) {
        // 36% of the available width, held to 360 to 460 px: 900 gives 324, raised to 360; 1200
        // gives 432; 1400 gives 504, cut to 460.
        m_panelScroll->setMaximumWidth(std::clamp(int(std::lround(0.36 * available)), 360, 460));
    } else {
        // The preview height follows the inner width, held to 338 to 560 px: available 400 gives
        // inner 368 and 392 px; 300 gives 286, raised to 338; 600 gives 605, cut to 560.
        m_preview->setFixedHeight(std::clamp(int(std::lround(1.066 * inner)), 338, 560));
    }
}

void PQrDesignerPage::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    // Runs on every resize; the costly rebuild inside happens only when the breakpoint is crossed.
    arrange();
}

void PQrDesignerPage::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken here only while the preview is fullscreen; in every other case the key goes
    // on to the base class.
    if (event->key() == Qt::Key_Escape && m_fullscreen) {
        togglePreviewFullscreen();
        event->accept();
        return;
    }
    PScreen::keyPressEvent(event);
}

void PQrDesignerPage::showEvent(QShowEvent *event)
{
    PScreen::showEvent(event);
    // Made before it was placed in the window: its texts and colours follow the window's language
    // and theme only from here.
    if (!m_shown) {
        // The flag makes this extra render() happen only on the first show.
        m_shown = true;
        render();
    }
}
