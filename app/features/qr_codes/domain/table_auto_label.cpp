/*
 * Builds and recognises automatic table labels: a localized word for "table", white space and a
 * decimal number. The prefix map feeds tableAutoLabelWords, which feeds one anchored pattern.
 * nextAutoTableNumber scans existing labels with that pattern, and autoTableLabels produces the
 * consecutive labels that follow. The word list and the pattern are built on first use and then
 * shared.
 */
#include "app/features/qr_codes/domain/table_auto_label.h"

#include "app/ui/locale/localization.h"
#include "platform/errors/exceptions.h"

#include <QRegularExpression>

#include <limits>

namespace {

const QRegularExpression &autoLabelPattern()
{
    // Built once, on the first call. Each word is escaped so its letters match literally, and the
    // pattern is anchored so "Table 4b" or "My Table 4" do not count.
    static const QRegularExpression pattern = [] {
        QStringList escaped;
        for (const QString &word : tableAutoLabelWords())
            escaped.append(QRegularExpression::escape(word));
        // With the words "Table" and "Tisch" this reads "(?:Table|Tisch)\s+([0-9]+)", and capture
        // 1 holds the digits.
        const QString expression = QStringLiteral("(?:%1)\\s+([0-9]+)").arg(escaped.join(u'|'));
        // With Unicode properties, \s also matches non-ASCII white space, while [0-9] still
        // accepts only ASCII digits.
        return QRegularExpression(QRegularExpression::anchoredPattern(expression),
                                  QRegularExpression::UseUnicodePropertiesOption);
    }();
    return pattern;
}

} // namespace

const PTranslationMap &tableAutoLabelPrefixTexts()
{
    static const PTranslationMap texts = {
        {QStringLiteral("en_US"), QStringLiteral("Table")},
        {QStringLiteral("cs_CZ"), QStringLiteral("Stůl")},
        {QStringLiteral("da_DK"), QStringLiteral("Bord")},
        {QStringLiteral("nl_NL"), QStringLiteral("Tafel")},
        {QStringLiteral("en_GB"), QStringLiteral("Table")},
        {QStringLiteral("fr_FR"), QStringLiteral("Table")},
        {QStringLiteral("de_DE"), QStringLiteral("Tisch")},
        {QStringLiteral("el_GR"), QStringLiteral("Τραπέζι")},
        {QStringLiteral("it_IT"), QStringLiteral("Tavolo")},
        {QStringLiteral("pl_PL"), QStringLiteral("Stolik")},
        {QStringLiteral("pt_PT"), QStringLiteral("Mesa")},
        {QStringLiteral("pt_BR"), QStringLiteral("Mesa")},
        {QStringLiteral("ru_RU"), QStringLiteral("Стол")},
        {QStringLiteral("es_ES"), QStringLiteral("Mesa")},
        {QStringLiteral("sv_SE"), QStringLiteral("Bord")},
    };
    return texts;
}

const QStringList &tableAutoLabelWords()
{
    // Walks the supported locales in their order and skips a locale with no text in the map. A
    // word shared by several locales ("Table", "Mesa", "Bord") is kept once.
    static const QStringList words = [] {
        QStringList list;
        const PTranslationMap &texts = tableAutoLabelPrefixTexts();
        for (const PLocale &locale : PLocalization::supportedLocales()) {
            const std::optional<QString> word = PLocalization::contentValueForLocale(texts, locale);
            if (word && !list.contains(*word))
                list.append(*word);
        }
        return list;
    }();
    return words;
}

qint64 nextAutoTableNumber(const QList<TableModel> &tables)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    qint64 highest = 0;
    for (const TableModel &table : tables) {
        const QRegularExpressionMatch match = autoLabelPattern().match(table.label().trimmed());
        if (!match.hasMatch())
            continue;
        bool ok = false;
        // The capture holds only digits, so toLongLong fails only when the value is out of qint64
        // range (for example twenty digits). Such a label is skipped.
        const qint64 number = match.capturedView(1).toLongLong(&ok);
        // Skipping the largest value keeps highest + 1 below from overflowing.
        if (!ok || number == largest)
            continue; // too large to be counted or followed
        highest = std::max(highest, number);
    }
    // With no matching label this returns 0 + 1 = 1. The labels "Table 2" and "Tisch 7" give 8.
    return highest + 1;
}

QStringList autoTableLabels(const QString &prefix, qint64 start, qint64 count)
{
    if (count < 1)
        return {};
    qint64 last = 0;
    // The last number is computed up front, so an overflow throws before any label is built. For
    // example, start 5 and count 3 give last 7.
    if (__builtin_add_overflow(start, count - 1, &last))
        throw PStateError(QStringLiteral("Table numbers from %1 for %2 tables would pass %3.")
                              .arg(start)
                              .arg(count)
                              .arg(std::numeric_limits<qint64>::max()));
    QStringList labels;
    // The loop stops when number equals last instead of testing number <= last, so ++number never
    // runs past the largest qint64 when last is that value.
    for (qint64 number = start;; ++number) {
        labels.append(prefix + u' ' + QString::number(number));
        if (number == last)
            break;
    }
    return labels;
}
