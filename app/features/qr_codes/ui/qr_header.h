#pragma once

#include "app/ui/widgets/screen.h"

class QBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The head of the QR codes page: "Your tables" over its subtitle, and at the other side the
// export menu, "Add Multiple" and "Add Table"; the controls go under the titles when the width is
// short. The export menu lists printing, PDF and image exports of all tables, each starting in the
// card designer; it is enabled while the page offers them (setExportEnabled).
//
// The export menu's entries, in their order.
enum class PQrBulkAction { printAll, saveAllPdf, saveAllImages };

// Object names: "qrHeader", "qrHeaderTitle", "qrHeaderSubtitle", "qrExportAllButton",
// "qrAddMultipleButton", "qrAddTableButton".
class PQrHeader : public PScreen
{
    Q_OBJECT

public:
    explicit PQrHeader(QWidget *parent = nullptr);

    void setAddEnabled(bool enabled);
    void setAddMultipleEnabled(bool enabled);
    void setExportEnabled(bool enabled);

    QLabel *titleLabel() const { return m_title; }
    QToolButton *exportButton() const { return m_export; }
    QPushButton *addMultipleButton() const { return m_addMultiple; }
    QPushButton *addButton() const { return m_add; }

    void render() override;

Q_SIGNALS:
    void addRequested();
    void addMultipleRequested();
    void bulkActionRequested(PQrBulkAction action);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();

    QBoxLayout *m_layout = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QWidget *m_controls = nullptr;
    QToolButton *m_export = nullptr;
    QMenu *m_exportMenu = nullptr;
    QPushButton *m_addMultiple = nullptr;
    QPushButton *m_add = nullptr;
};
