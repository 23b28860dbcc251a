#pragma once

#include "app/features/qr_codes/domain/table_model.h"
#include "app/ui/locale/translation_map.h"

#include <QList>
#include <QString>
#include <QStringList>

// Automatic table labels: the localized word for "table", a space and a number ("Table 4").

// The localized word for "table" that starts an automatic label, by locale. The QR string table
// shows it as PQrCodesStrings::tableAutoLabelPrefix.
const PTranslationMap &tableAutoLabelPrefixTexts();

// The words that mark an automatic label: the distinct texts of tableAutoLabelPrefixTexts over the
// supported locales, in their order ("Stůl", "Bord", "Tafel", "Table", ...).
const QStringList &tableAutoLabelWords();

// The number of the next automatically labelled table: 1 + the highest n among the labels that,
// trimmed, are exactly one of the words (in any language, letter case as written), white space and
// the decimal digits of n; 1 when there is none. Gaps are never filled. A number that cannot be
// increased within a 64-bit integer is skipped, so the result is always representable.
qint64 nextAutoTableNumber(const QList<TableModel> &tables);

// The labels of `count` automatically numbered tables from `start`: prefix, a space and
// start + i for i = 0 .. count - 1, the prefix as given; none for a count below 1. Fails with
// PStateError, before anything is built, when a number would pass the largest 64-bit integer.
QStringList autoTableLabels(const QString &prefix, qint64 start, qint64 count);
