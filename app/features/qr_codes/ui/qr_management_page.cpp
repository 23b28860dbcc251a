/*
 * Shows the restaurant's tables as a grid of QR cards, under a header or app bar, in one of four
 * states: loading, error, empty or list. render watches the table list, the restaurant and the
 * guest feedback base URL. From them it sets texts, which controls show at the current width,
 * which actions are enabled, and which list state is visible. Add, bulk add, rename and delete
 * each run as a fire-and-forget coroutine: ask a dialog, call the table notifier through runAction
 * (which decides on the failure toast), then show a success toast. Printing and PDF or image
 * exports, single or for all tables, go to PQrExportFlow. The flow opens the designer page through
 * the navigation and gets back the chosen options.
 */
#include "app/features/qr_codes/ui/qr_management_page.h"

#include "app/features/qr_codes/domain/qr_code_providers.h"
#include "app/features/qr_codes/domain/table_auto_label.h"
#include "app/features/qr_codes/export/qr_export_folder.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/features/qr_codes/ui/designer/qr_designer_page.h"
#include "app/features/qr_codes/ui/qr_export_flow.h"
#include "app/features/qr_codes/ui/qr_card_box.h"
#include "app/features/qr_codes/ui/qr_header.h"
#include "app/features/qr_codes/ui/table_dialogs.h"
#include "app/features/qr_codes/ui/table_qr_grid.h"
#include "app/features/restaurant/domain/restaurant_providers.h"
#include "app/providers/core_providers.h"
#include "app/ui/design/app_icons.h"
#include "app/ui/design/color_scheme.h"
#include "app/ui/design/colors.h"
#include "app/ui/design/typography.h"
#include "app/ui/locale/general_strings.h"
#include "app/ui/widgets/branded_app_bar.h"
#include "app/ui/widgets/content_constraint.h"
#include "app/ui/widgets/error_state.h"
#include "app/ui/widgets/message_toast.h"
#include "app/ui/widgets/plain_widgets.h"
#include "app/ui/widgets/window_width.h"
#include "app/utils/app_error.h"
#include "app/ui/navigation.h"
#include "app/ui/owner_action.h"
#include "app/utils/web_links.h"
#include "platform/async/async.h"
#include "platform/errors/exceptions.h"
#include "platform/widgets/accessible_name.h"
#include "platform/widgets/reading_order.h"
#include "platform/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// Size of the floating add button. The margin frames its strip, with half the margin above it.
constexpr int kFabSize = 56;
constexpr int kFabMargin = 16;

enum class ListMode { loading, error, data };

// Precedence: an error counts only once loading has stopped, and a value without an error counts
// as data even while a reload runs. So the list stays shown during a refresh, and a retry after an
// error shows the spinner.
ListMode modeOf(const AsyncValue<QList<TableModel>> &tables)
{
    if (tables.hasError() && !tables.isLoading())
        return ListMode::error;
    if (tables.hasValue() && !tables.hasError())
        return ListMode::data;
    return ListMode::loading;
}

// Opens the guest page; a link the system did not open fails like any other failure.
QCoro::Task<void> launchQrLink(QString url)
{
    // A false answer becomes an exception so the caller's runAction treats it like any failed
    // action and shows its toast.
    auto launching = launchExternalURL(QUrl(url));
    const bool opened = co_await std::move(launching);
    if (!opened)
        throw PGeneralException(u"Could not launch QR link"_s);
}

} // namespace

QRManagementPage::QRManagementPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent)
    : PScreen(container, parent)
{
    setObjectName(u"qrManagementPage"_s);

    // Every export opens the designer above the shell and runs with the options it returns.
    ProviderContainer *scope = &container;
    PNavigation *router = &navigation;
    auto openDesigner = [scope, router](PQrDesignerRequest request) -> QCoro::Task<std::optional<PQrCodeExportOptions>> {
        auto *designer = new PQrDesignerPage(*scope, *router, std::move(request));
        auto pushing = router->pushPageForResult(designer);
        const QVariant result = co_await std::move(pushing);
        // An invalid result (the page closed without confirming) or a value of another type
        // becomes nullopt, which the flow treats as cancelled.
        if (!result.isValid() || !result.canConvert<PQrCodeExportOptions>())
            co_return std::nullopt;
        co_return result.value<PQrCodeExportOptions>();
    };
    // The panels of every export open where the last export went.
    PQrCodeExportService::Parts parts;
    // The export folder provider is read once here, and the same parts go to the one export
    // service the flow keeps.
    parts.folder = container.read(qrExportFolderProvider);
    m_exportFlow = new PQrExportFlow(container, this, std::move(openDesigner), PQrCodeExportService(std::move(parts)), this);

    // The two app bar buttons are created without a parent and handed to the branded app bar as
    // its actions.
    m_appBarAdd = new QToolButton;
    m_appBarAdd->setObjectName(u"qrAppBarAdd"_s);
    m_appBarBulkAdd = new QToolButton;
    m_appBarBulkAdd->setObjectName(u"qrAppBarBulkAdd"_s);
    for (QToolButton *button : {m_appBarAdd, m_appBarBulkAdd}) {
        button->setAutoRaise(true);
        button->setIconSize(QSize(24, 24));
        button->setCursor(Qt::PointingHandCursor);
    }
    m_appBar = new PBrandedAppBar(container, QString(), {.actions = {m_appBarAdd, m_appBarBulkAdd}}, this);

    m_column = new QWidget;
    m_column->setObjectName(u"qrContent"_s);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new PQrHeader(m_column);
    column->addWidget(m_header);
    column->addSpacing(20);

    m_loading = new QWidget(m_column);
    m_loading->setObjectName(u"qrLoading"_s);
    m_loading->setMinimumHeight(320);
    auto *loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addWidget(new PSpinner(m_loading), 0, Qt::AlignCenter);
    column->addWidget(m_loading);

    // The retry button re-runs the table notifier's load, reached through the page's container.
    m_error = new PErrorState(QString(), QString(), QString(),
                              [this] { this->container().notifier(qrCodeNotifierProvider).retry(); }, m_column);
    m_error->setObjectName(u"qrErrorState"_s);
    m_error->setMinimumHeight(320);
    column->addWidget(m_error);

    m_empty = new PQrCardBox(m_column);
    m_empty->setObjectName(u"qrEmptyState"_s);
    auto *emptyColumn = new QVBoxLayout(m_empty);
    emptyColumn->setContentsMargins(24, 40, 24, 40);
    emptyColumn->setSpacing(12);
    m_emptyIcon = new QLabel(m_empty);
    m_emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(m_empty);
    m_emptyTitle->setObjectName(u"qrEmptyTitle"_s);
    m_emptyTitle->setTextFormat(Qt::PlainText);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    PTypography::setStyle(m_emptyTitle, PTextTheme::Style::TitleLarge);
    PTypography::setWeight(m_emptyTitle, 700);
    m_emptyMessage = new QLabel(m_empty);
    m_emptyMessage->setObjectName(u"qrEmptyMessage"_s);
    m_emptyMessage->setTextFormat(Qt::PlainText);
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    PTypography::setStyle(m_emptyMessage, PTextTheme::Style::BodyMedium);
    PTypography::setColor(m_emptyMessage, PTypography::TextColor::Secondary);
    emptyColumn->addWidget(m_emptyIcon);
    emptyColumn->addWidget(m_emptyTitle);
    emptyColumn->addWidget(m_emptyMessage);
    column->addWidget(m_empty);

    m_grid = new PTableQrGrid(m_column);
    column->addWidget(m_grid);
    column->addStretch(1);

    auto *content = new QWidget;
    content->setObjectName(u"qrScrollContent"_s);
    content->setAutoFillBackground(false);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 28, 0, 24);
    contentLayout->setSpacing(0);
    // The column is capped at the page's maximum width and centred inside the scroll content.
    contentLayout->addWidget(new PContentConstraint(m_column, PContentConstraint::pageMaxWidth, Qt::AlignTop | Qt::AlignHCenter, content));

    m_scroll = PPlainWidgets::scrollColumn(content, this);
    m_scroll->setObjectName(u"qrScrollArea"_s);
    content->setStyleSheet(u"#qrScrollContent { background: transparent; }"_s);
    // The grid is told which part of it the viewport shows on every scroll and whenever the scroll
    // range changes.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &QRManagementPage::updateVisibleArea);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &QRManagementPage::updateVisibleArea);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_appBar);
    layout->addWidget(m_scroll, 1);

    // At narrow widths the add button floats at the end of a strip of its own under the list: over
    // the list it would cover the buttons of the card beneath it, and a list shorter than the
    // window cannot scroll them clear.
    m_fabStrip = new QWidget(this);
    m_fabStrip->setObjectName(u"qrFloatingAddStrip"_s);
    auto *strip = new QHBoxLayout(m_fabStrip);
    strip->setContentsMargins(kFabMargin, kFabMargin / 2, kFabMargin, kFabMargin);
    m_fab = new QToolButton(m_fabStrip);
    m_fab->setObjectName(u"qrFloatingAddButton"_s);
    strip->addStretch(1);
    strip->addWidget(m_fab);
    layout->addWidget(m_fabStrip);
    m_fab->setFixedSize(kFabSize, kFabSize);
    m_fab->setIconSize(QSize(24, 24));
    m_fab->setCursor(Qt::PointingHandCursor);

    // Handlers check this guard before starting a dialog coroutine, so nothing starts once the
    // page is gone.
    const QPointer<QRManagementPage> self(this);
    const auto add = [self] {
        if (self)
            PAsync::fireAndForget(self->showAddTableDialog());
    };
    const auto bulk = [self] {
        if (self)
            PAsync::fireAndForget(self->showBulkCreateDialog());
    };
    connect(m_header, &PQrHeader::addRequested, this, add);
    connect(m_header, &PQrHeader::addMultipleRequested, this, bulk);
    connect(m_appBarAdd, &QToolButton::clicked, this, add);
    connect(m_appBarBulkAdd, &QToolButton::clicked, this, bulk);
    connect(m_fab, &QToolButton::clicked, this, add);
    connect(m_grid, &PTableQrGrid::actionChosen, this, &QRManagementPage::handleTableAction);
    connect(m_header, &PQrHeader::bulkActionRequested, this, [this](PQrBulkAction action) {
        // loadedTables answers an empty list unless the list is in its data state. The export menu
        // is enabled only when there are loaded tables.
        const QList<TableModel> tables = loadedTables();
        switch (action) {
        case PQrBulkAction::printAll:
            PAsync::fireAndForget(m_exportFlow->printTables(tables));
            return;
        case PQrBulkAction::saveAllPdf:
            PAsync::fireAndForget(m_exportFlow->saveTablesPdf(tables));
            return;
        case PQrBulkAction::saveAllImages:
            PAsync::fireAndForget(m_exportFlow->saveTableImages(tables));
            return;
        }
    });
    connect(m_grid, &PTableQrGrid::deleteRequested, this, [self](const TableModel &table) {
        if (self)
            PAsync::fireAndForget(self->confirmDelete(table));
    });

    // followTheme comes before the first render, so the first colours and icons already match the
    // theme.
    followTheme();
    render();
}

QRManagementPage::~QRManagementPage() = default;

QList<TableModel> QRManagementPage::loadedTables() const
{
    // A plain read, not a watch, so asking for the tables here does not subscribe the page to
    // them.
    const AsyncValue<QList<TableModel>> tables = container().read(qrCodeNotifierProvider);
    if (modeOf(tables) != ListMode::data)
        return {};
    return *tables.value();
}

void QRManagementPage::render()
{
    const bool wide = PWindowWidth::isWide(this);
    // The width class is remembered so that resizeEvent re-renders only when the wide threshold is
    // crossed.
    m_renderedWide = wide;
    m_hasRendered = true;
    const AsyncValue<QList<TableModel>> tables = watcher().watch(qrCodeNotifierProvider);
    const AsyncValue<std::optional<RestaurantModel>> restaurant = watcher().watch(restaurantNotifierProvider);
    const QUrl guestBase = watcher().watch(guestFeedbackBaseUrlProvider);
    // A restaurant counts only when it has loaded and the loaded optional holds one; both add
    // actions depend on this.
    const bool hasRestaurant = restaurant.hasValue() && restaurant.value()->has_value();
    const ListMode mode = modeOf(tables);

    // Texts and colours.
    const qreal ratio = devicePixelRatioF();
    const QString addText = PQrCodesStrings::tr(PQrCodesStrings::addTableDialogTitle, this);
    m_appBar->setTitle(PQrCodesStrings::tr(PQrCodesStrings::qrCodesAppBarTitle, this));
    PAccessibleName::setToolTip(m_appBarAdd, addText);
    m_appBarAdd->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 24, PColors::textPrimary(this), ratio));
    PAccessibleName::setToolTip(m_appBarBulkAdd, PQrCodesStrings::tr(PQrCodesStrings::addMultipleAction, this));
    m_appBarBulkAdd->setIcon(PAppIcons::icon(PAppIcons::Kind::AddCircle, 24, PColors::textPrimary(this), ratio));
    const PColorScheme scheme = PColorScheme::of(PColors::isDark(this));
    PAccessibleName::setToolTip(m_fab, addText);
    m_fab->setIcon(PAppIcons::icon(PAppIcons::Kind::Add, 24, scheme.onPrimary, ratio));
    m_fab->setStyleSheet(u"QToolButton { background-color: %1; border: none; border-radius: 16px; }"
                         u"QToolButton:hover { background-color: %2; }"
                         u"QToolButton:disabled { background-color: %3; }"_s.arg(
                             scheme.primary.name(), scheme.primary.darker(110).name(),
                             PColors::border(this).name()));
    m_emptyIcon->setPixmap(PAppIcons::pixmap(PAppIcons::Kind::QrCode, 64, PColors::textSecondary(this), ratio));
    m_emptyTitle->setText(PQrCodesStrings::tr(PQrCodesStrings::noTablesYet, this));
    m_emptyMessage->setText(PQrCodesStrings::tr(PQrCodesStrings::noTablesEmptyMessage, this));
    m_error->setTitle(PQrCodesStrings::tr(PQrCodesStrings::couldNotLoadQrCodes, this));
    // The action label is fixed English text, unlike the other texts, which come from the string
    // tables.
    m_error->setActionLabel(u"Try Again"_s);
    if (mode == ListMode::error)
        m_error->setMessage(PAppError::readMessage(tables.error(), PGeneralStrings::tr(PGeneralStrings::tryAgainInMoment, this)));

    // Layout of the width.
    m_appBar->setVisible(!wide);
    m_fabStrip->setVisible(!wide);
    // The top margin is 28 when wide and 16 otherwise; the constructor's 28 is replaced on the
    // first render.
    m_scroll->widget()->layout()->setContentsMargins(0, wide ? 28 : 16, 0, 24);

    // What may be done now.
    m_header->setAddEnabled(hasRestaurant);
    m_header->setAddMultipleEnabled(hasRestaurant && mode == ListMode::data);
    // tables.value() is dereferenced only after mode is data, which needs a value, thanks to
    // short-circuit evaluation.
    m_header->setExportEnabled(hasRestaurant && mode == ListMode::data && !tables.value()->isEmpty());
    m_appBarAdd->setEnabled(hasRestaurant);
    m_fab->setEnabled(hasRestaurant);
    m_appBarBulkAdd->setEnabled(hasRestaurant && mode == ListMode::data);

    // The list's state.
    const bool hasTables = mode == ListMode::data && !tables.value()->isEmpty();
    m_loading->setVisible(mode == ListMode::loading);
    m_error->setVisible(mode == ListMode::error);
    m_empty->setVisible(mode == ListMode::data && !hasTables);
    // The last table gone with the keyboard on its card: the keyboard goes to where reading the
    // page starts, not (as the grid hides) to the window's next control.
    if (!hasTables && m_grid->isVisible() && m_grid->isAncestorOf(window()->focusWidget()))
        PReadingOrder::landFocus(this);
    m_grid->setVisible(hasTables);
    // A hidden grid is given an empty list, so its cards are cleared rather than kept stale.
    m_grid->setTables(hasTables ? *tables.value() : QList<TableModel>(), guestBase);
    updateVisibleArea();
}

void QRManagementPage::resizeEvent(QResizeEvent *event)
{
    PScreen::resizeEvent(event);
    // Nothing re-renders before the first render. After that, only a change between wide and
    // narrow re-renders, since widths within one class change nothing render sets.
    if (m_hasRendered && PWindowWidth::isWide(this) != m_renderedWide)
        render();
    updateVisibleArea();
}

void QRManagementPage::updateVisibleArea()
{
    // isVisibleTo covers the page not yet being shown. The grid is skipped only when it is hidden
    // in its own right, as in the loading, error and empty states.
    if (!m_grid->isVisible() && !m_grid->isVisibleTo(this))
        return;
    // The viewport's top-left corner in grid coordinates. Example: with the grid 100 pixels down
    // the content and the view scrolled 300 pixels, the origin's y is 200.
    const QPoint origin = m_grid->mapFrom(m_scroll->viewport(), QPoint(0, 0));
    m_grid->setVisibleArea(QRect(origin, m_scroll->viewport()->size()));
}

void QRManagementPage::handleTableAction(const TableModel &table, PQrTableAction action)
{
    switch (action) {
    case PQrTableAction::rename:
        PAsync::fireAndForget(showRenameTableDialog(table));
        return;
    case PQrTableAction::showFeedbackPage:
        // The base URL is read at click time, so the link uses the current value.
        PAsync::fireAndForget(openQrLink(table.qrUrl(container().read(guestFeedbackBaseUrlProvider))));
        return;
    case PQrTableAction::print:
        PAsync::fireAndForget(m_exportFlow->printTables({table}));
        return;
    case PQrTableAction::savePdf:
        PAsync::fireAndForget(m_exportFlow->saveTablesPdf({table}));
        return;
    case PQrTableAction::saveImage:
        PAsync::fireAndForget(m_exportFlow->saveTableImage(table));
        return;
    }
}

QCoro::Task<void> QRManagementPage::showAddTableDialog()
{
    // The proposed name continues the automatic numbering of the loaded tables, starting from an
    // empty list while they are not loaded.
    const qint64 next = nextAutoTableNumber(loadedTables());
    const QString proposal = PQrCodesStrings::trArgs(PQrCodesStrings::defaultTableNamePrefix, this, {{u"n"_s, next}});
    auto *dialog = new PTableDialog(container(), PTableDialog::Kind::add, proposal, this);
    auto asking = ask(dialog, &PTableDialog::label);
    const std::optional<QString> label = co_await std::move(asking);
    if (!label)
        co_return;
    POwnerAction::starts();
    auto adding = container().notifier(qrCodeNotifierProvider).addTable(*label);
    auto run = runAction(std::move(adding), PQrCodesStrings::tr(PQrCodesStrings::addTableFailedToast, this));
    // The success toast shows only when runAction reports that the action completed.
    if (!co_await std::move(run))
        co_return;
    container().read(messageToastProvider)->showSuccess(this, PQrCodesStrings::tr(PQrCodesStrings::tableAddedToast, this));
}

QCoro::Task<void> QRManagementPage::showBulkCreateDialog()
{
    const QString prefix = PQrCodesStrings::tr(PQrCodesStrings::tableAutoLabelPrefix, this);
    const qint64 first = nextAutoTableNumber(loadedTables());
    // The number of tables the backend created, taken from its answer.
    auto created = std::make_shared<qint64>(0);
    ProviderContainer *scope = &container();
    // Run by the dialog's Create, which the owner pressed.
    auto create = [scope, prefix, created](qint64 count) -> QCoro::Task<void> {
        POwnerAction::starts();
        auto adding = scope->notifier(qrCodeNotifierProvider).addBulkTables(count, prefix);
        *created = co_await std::move(adding);
    };
    auto *dialog = new PTableDialog(container(), first, std::move(create), this);
    auto asking = ask(dialog, &PTableDialog::count);
    const std::optional<qint64> count = co_await std::move(asking);
    if (!count)
        co_return;
    container().read(messageToastProvider)
        ->showSuccess(this, PQrCodesStrings::tpArgs(PQrCodesStrings::createdTablesCountToast, this,
                                                    {{u"count"_s, *created}}, *created));
}

QCoro::Task<void> QRManagementPage::showRenameTableDialog(TableModel table)
{
    auto *dialog = new PTableDialog(container(), PTableDialog::Kind::rename, table.label(), this);
    auto asking = ask(dialog, &PTableDialog::label);
    const std::optional<QString> label = co_await std::move(asking);
    // An unchanged name skips the rename call and its toast.
    if (!label || *label == table.label())
        co_return;
    POwnerAction::starts();
    auto renaming = container().notifier(qrCodeNotifierProvider).renameTable(table.id(), *label);
    auto run = runAction(std::move(renaming), PQrCodesStrings::tr(PQrCodesStrings::renameTableFailedToast, this));
    if (!co_await std::move(run))
        co_return;
    container().read(messageToastProvider)->showSuccess(this, PQrCodesStrings::tr(PQrCodesStrings::tableRenamedToast, this));
}

QCoro::Task<void> QRManagementPage::confirmDelete(TableModel table)
{
    // The dialog is treated as its PConfirmDialog base so that ask can take that class's confirmed
    // member.
    auto *dialog = static_cast<PConfirmDialog *>(new PDeleteTableDialog(table.label(), this));
    auto asking = ask(dialog, &PConfirmDialog::confirmed);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // Both a dismissal (nullopt) and an explicit "no" stop here.
    if (confirmed != true)
        co_return;
    POwnerAction::starts();
    auto removing = container().notifier(qrCodeNotifierProvider).removeTable(table.id());
    auto run = runAction(std::move(removing), PQrCodesStrings::tr(PQrCodesStrings::deleteTableFailedToast, this));
    if (!co_await std::move(run))
        co_return;
    container().read(messageToastProvider)->showSuccess(this, PQrCodesStrings::tr(PQrCodesStrings::tableDeletedToast, this));
}

QCoro::Task<void> QRManagementPage::openQrLink(QString url)
{
    // A link that fails to open surfaces as this toast through runAction.
    auto run = runAction(launchQrLink(url), PQrCodesStrings::tr(PQrCodesStrings::couldNotOpenQrLinkToast, this));
    co_await std::move(run);
}
