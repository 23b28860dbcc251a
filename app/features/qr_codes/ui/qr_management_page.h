#pragma once

#include "app/features/qr_codes/domain/table_model.h"
#include "app/features/qr_codes/ui/table_qr_card.h"
#include "app/ui/widgets/screen.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

class PBrandedAppBar;
class PErrorState;
class PNavigation;
class PQrExportFlow;
class PQrHeader;
class PTableQrGrid;
class QLabel;
class QScrollArea;
class QToolButton;

// The QR codes section ("/qr-codes"): the current restaurant's tables as a grid of cards with their
// QR previews under the page's header, with the loading, error and empty states. Tables are added
// one at a time (the next automatic label proposed) or many at once, renamed and deleted after a
// confirmation; a card opens its table's guest page in the browser; the export menu and the card
// menus print, save as PDF or save as PNG one or all tables through the full-screen card designer
// (PQrExportFlow, PQrDesignerPage). Narrow windows get the app bar
// with the add and bulk-add actions and a floating add button.
//
// Object names: "qrManagementPage", "qrScrollArea", "qrLoading", "qrErrorState", "qrEmptyState",
// "qrAppBarAdd", "qrAppBarBulkAdd", "qrFloatingAddButton"; the header and the grid name their own.
class QRManagementPage : public PScreen
{
    Q_OBJECT

public:
    QRManagementPage(ProviderContainer &container, PNavigation &navigation, QWidget *parent = nullptr);
    ~QRManagementPage() override;

    PQrHeader *header() const { return m_header; }
    PTableQrGrid *grid() const { return m_grid; }
    PBrandedAppBar *appBar() const { return m_appBar; }
    QToolButton *floatingAddButton() const { return m_fab; }
    QScrollArea *scrollArea() const { return m_scroll; }

    // The page's actions, as its buttons and cards run them.
    QCoro::Task<void> showAddTableDialog();
    QCoro::Task<void> showBulkCreateDialog();
    QCoro::Task<void> showRenameTableDialog(TableModel table);
    QCoro::Task<void> confirmDelete(TableModel table);
    QCoro::Task<void> openQrLink(QString url);
    // The export actions (through the card designer).
    PQrExportFlow &exportFlow() const { return *m_exportFlow; }

    void render() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void handleTableAction(const TableModel &table, PQrTableAction action);
    void updateVisibleArea();
    // The tables loaded now; empty while none are.
    QList<TableModel> loadedTables() const;

    PBrandedAppBar *m_appBar = nullptr;
    QToolButton *m_appBarAdd = nullptr;
    QToolButton *m_appBarBulkAdd = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_column = nullptr;
    PQrHeader *m_header = nullptr;
    QWidget *m_loading = nullptr;
    PErrorState *m_error = nullptr;
    QWidget *m_empty = nullptr;
    QLabel *m_emptyIcon = nullptr;
    QLabel *m_emptyTitle = nullptr;
    QLabel *m_emptyMessage = nullptr;
    PTableQrGrid *m_grid = nullptr;
    QWidget *m_fabStrip = nullptr;
    QToolButton *m_fab = nullptr;
    PQrExportFlow *m_exportFlow = nullptr;
    bool m_renderedWide = false;
    bool m_hasRendered = false;
};
