#pragma once

#include "app/features/qr_codes/domain/qr_code_design.h"

#include <QList>
#include <QString>

#include <optional>

// A built-in starting design. There are five, in the order the designer shows them:
// "classic-safe", "smooth-brand", "dots-bistro", "elegant-table-tent" and "minimal-sticker".
// "classic-safe" is the fallback design wherever no saved or chosen design exists.
class PQrCodeTemplate
{
public:
    PQrCodeTemplate(QString id, QString label, PQrCodeDesign design);

    // The five templates, in their fixed order.
    static const QList<PQrCodeTemplate> &all();
    static const PQrCodeTemplate &classicSafe();
    // The template with that id; none for another id.
    static std::optional<PQrCodeTemplate> byId(const QString &id);

    const QString &id() const { return m_id; }
    // The English name; the designer shows a localized one.
    const QString &label() const { return m_label; }
    const PQrCodeDesign &design() const { return m_design; }

    // The template's design with the template's id as templateId, its label as name and no id.
    PQrCodeDesign toDesign() const;

    bool operator==(const PQrCodeTemplate &other) const = default;

private:
    QString m_id;
    QString m_label;
    PQrCodeDesign m_design;
};
