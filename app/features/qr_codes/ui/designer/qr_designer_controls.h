#pragma once

#include "app/features/qr_codes/domain/qr_brush.h"
#include "app/features/qr_codes/domain/qr_style.h"
#include "app/features/qr_codes/ui/locale/qr_codes_strings.h"
#include "app/ui/design/text_theme.h"

#include <QColor>
#include <QIcon>
#include <QList>
#include <QRgb>
#include <QString>

#include <functional>
#include <optional>
#include <utility>

class PChip;
class PChoiceGroup;
class PCollapsibleSection;
class PSwitch;
class QLabel;
class QWidget;

// The presets and the small controls the designer's option parts share.
namespace PQrDesignerControls {

struct ColorPreset
{
    PQrCodesStrings::Key label;
    QRgb color;
};

struct BrushPreset
{
    PQrCodesStrings::Key label;
    PQrBrush brush;
    QList<QRgb> swatch;
};

struct ShapePreset
{
    PQrShapeKind kind;
    PQrCodesStrings::Key label;
};

// Black, Ink, Brand, Bistro, Fresh, White.
const QList<ColorPreset> &textPresets();
// White, Soft blue, Warm, Ink, Table tent, Bistro, Fresh.
const QList<ColorPreset> &backgroundPresets();
// Black, Brand (gradient), Bistro, Fresh (gradient).
const QList<BrushPreset> &brushPresets();
// Flowing, Squares, Dots, Mixed.
const QList<ShapePreset> &shapePresets();
// The built-in templates' ids with the keys of their labels, in the order they are offered.
const QList<std::pair<QString, PQrCodesStrings::Key>> &templateLabels();
// Top, Bottom, Left, Right.
const QList<PQrCodesStrings::Key> &positionLabels();

// The localized label of a built-in template, else `fallback`.
QString templateLabel(const QString &templateId, const QString &fallback, const QWidget *context);
// The template's headline in the interface language, for the templates that have one.
std::optional<QString> localizedHeadline(const QString &templateId, const QWidget *context);

// A circle of the colours (a gradient for several) with an outline, as a chip's icon.
QIcon swatchIcon(const QList<QRgb> &colors, const QColor &outline);

// A plain-text, word-wrapping label in a text style.
QLabel *label(QWidget *parent, PTextTheme::Style style = PTextTheme::Style::LabelMedium);
// A checkable chip without check mark, named `name`.
PChip *choiceChip(QWidget *parent, const QString &name);
// The chips in a wrapping row, one of them chosen; named by `heading`, the label above it. Each
// pick of a chip (a click, a key, a screen reader's action) runs the action at its index.
PChoiceGroup *chipRow(QWidget *parent, const QList<PChip *> &chips, QLabel *heading,
                      const QList<std::function<void()>> &actions);
// Chooses in `row` the chip of `chips` whose index `chosen` holds for, or none.
void choose(PChoiceGroup *row, const QList<PChip *> &chips, const std::function<bool(qsizetype index)> &chosen);
// A switch named `name` with its label at the left of the row.
QWidget *switchRow(QWidget *parent, QLabel *&text, PSwitch *&toggle, const QString &name);
// The colours of a designer section and of the switches on its tint.
void colorSection(PCollapsibleSection *section, const QList<PSwitch *> &switches);

} // namespace PQrDesignerControls
