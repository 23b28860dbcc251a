#pragma once

#include "app/features/qr_codes/domain/table_model.h"
#include "app/features/qr_codes/ui/qr_card_box.h"
#include "app/ui/widgets/screen.h"

#include <QUrl>

class PQrCodePreview;
class QAction;
class QLabel;
class QMenu;
class QToolButton;

// What the actions menu of a table card offers, in its order.
enum class PQrTableAction { rename, showFeedbackPage, print, savePdf, saveImage };

// One table on the QR codes page, a card: its label (bold, at most two lines, then "…") and
// creation date above its QR code preview on a rounded panel; at the right the actions menu
// (rename, the guest page, print, PDF, image) and the delete button.
//
// Object names: "tableQrCard", "tableQrCardLabel", "tableQrCardDate", "tableQrCardMenuButton",
// "tableQrCardDeleteButton", "tableQrCardPreview"; the menu's actions "tableQrAction_rename",
// "tableQrAction_showFeedbackPage", "tableQrAction_print", "tableQrAction_savePdf",
// "tableQrAction_saveImage".
class PTableQrCard : public PScreenOf<PQrCardBox>
{
    Q_OBJECT

public:
    // The card's height for a preview of `qrSize` pixels.
    static constexpr int extraHeight = 132;

    explicit PTableQrCard(QWidget *parent = nullptr);

    void setTable(const TableModel &table, const QUrl &guestFeedbackBase, int qrSize);
    const std::optional<TableModel> &table() const { return m_table; }

    QLabel *labelWidget() const { return m_label; }
    QLabel *dateWidget() const { return m_date; }
    QToolButton *menuButton() const { return m_menuButton; }
    QToolButton *deleteButton() const { return m_delete; }
    QMenu *menu() const { return m_menu; }
    QAction *action(PQrTableAction action) const;
    PQrCodePreview *preview() const { return m_preview; }

    void render() override;

Q_SIGNALS:
    void actionChosen(const TableModel &table, PQrTableAction action);
    void deleteRequested(const TableModel &table);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void renderLabel();

    std::optional<TableModel> m_table;
    QUrl m_guestFeedbackBase;
    int m_qrSize = 120;

    QLabel *m_label = nullptr;
    QLabel *m_date = nullptr;
    QToolButton *m_menuButton = nullptr;
    QToolButton *m_delete = nullptr;
    QMenu *m_menu = nullptr;
    QList<QAction *> m_actions;
    PQrCardBox *m_panel = nullptr;
    PQrCodePreview *m_preview = nullptr;
};
