#pragma once

#include "app/ui/locale/translatable_mixin.h"

#include <QStringView>

// Texts of the tables and QR codes area.
class PQrCodesStrings : public PTranslatableMixin<PQrCodesStrings>
{
public:
    enum class Key {
        addMultipleAction,
        addTableDialogTitle,
        addTableFailedToast,
        bulkCreatesTableRange,
        bulkCreateTablesFailedToast,
        couldNotLoadQrCodes,
        couldNotOpenQrLinkToast,
        createdOnShortDate,
        createdTablesCountToast,
        createMultipleTablesTitle,
        defaultTableNamePrefix,
        deleteTableConfirmMessage,
        deleteTableDialogTitle,
        deleteTableFailedToast,
        deleteTableTooltip,
        downloadAllQRCodes,
        downloadQR,
        enterNumberBetween1And100,
        enterTableNameFirst,
        exportAllTooltip,
        hintExampleTen,
        howManyTablesQuestion,
        noTablesEmptyMessage,
        noTablesYet,
        printAllQRCodes,
        printQR,
        qrActionsTooltip,
        qrCodePreview,
        qrCodesAppBarTitle,
        qrCodesTitle,
        renameTable,
        renameTableDialogTitle,
        renameTableFailedToast,
        saveAllQRCodesAsPdf,
        saveQRAsPdf,
        showFeedbackPage,
        tableAddedToast,
        tableAutoLabelPrefix,
        tableDeletedToast,
        tableLabel,
        tableLabelHintExample,
        tableRenamedToast,
        yourTablesHeader,
        yourTablesSubtitle,
    };
    using enum Key;

    static constexpr QStringView tableName = u"PQrCodesStrings";
    static const QList<PStringTableRow> &rows();
};
