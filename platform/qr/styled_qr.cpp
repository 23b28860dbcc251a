/*
 * Paints a PQrMatrix in a chosen style. It fits the code and its quiet zone into the target's
 * largest centred square and fills the background. It then builds the dark modules as painter
 * paths per component (data, finder, timing, alignment), each with the symbol the decoration's
 * shape gives it, and fills them with the paint's solid or gradient brush. CodePainter holds the
 * geometry of one painting and leaves out non-finder modules under a centred image, which it draws
 * last. render wraps paint to produce a square transparent image.
 */
#include "platform/qr/styled_qr.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

PQrPaint PQrPaint::solid(const QColor &color)
{
    PQrPaint paint;
    paint.color = color;
    return paint;
}

PQrPaint PQrPaint::linearGradient(const QList<QColor> &colors, QPointF begin, QPointF end)
{
    PQrPaint paint;
    // color keeps the first gradient colour, or black for an empty list, so it holds a usable
    // value when the paint is read as solid.
    paint.color = colors.isEmpty() ? QColor(Qt::black) : colors.first();
    paint.gradientColors = colors;
    paint.begin = begin;
    paint.end = end;
    return paint;
}

QBrush PQrPaint::brushFor(const QRectF &codeRect) const
{
    if (!isGradient())
        return QBrush(color);
    const QPointF centre = codeRect.center();
    // begin and end are positions relative to the code's centre, in half-widths: (-1, -1) maps to
    // the top-left, (0, 0) to the centre and (1, 1) to the bottom-right.
    const auto at = [&](QPointF alignment) {
        return QPointF(centre.x() + alignment.x() * codeRect.width() / 2,
                       centre.y() + alignment.y() * codeRect.height() / 2);
    };
    QLinearGradient gradient(at(begin), at(end));
    // Pad spread extends the end colours beyond begin and end.
    gradient.setSpread(QGradient::PadSpread);
    const int count = int(gradientColors.size());
    // The stops are spaced evenly; three colours sit at 0, 0.5 and 1.
    for (int i = 0; i < count; ++i)
        gradient.setColorAt(double(i) / double(count - 1), gradientColors.at(i));
    return QBrush(gradient);
}

PQrSymbol PQrSymbol::smooth(double roundFactor)
{
    PQrSymbol symbol;
    symbol.kind = PQrSymbolKind::smooth;
    symbol.roundFactor = roundFactor;
    return symbol;
}

PQrSymbol PQrSymbol::squares(double density, bool joinFinders, double cornerRounding)
{
    PQrSymbol symbol;
    symbol.kind = PQrSymbolKind::squares;
    symbol.density = density;
    symbol.joinPatterns = joinFinders;
    symbol.cornerRounding = cornerRounding;
    return symbol;
}

PQrSymbol PQrSymbol::dots(double density, bool joinPatterns)
{
    PQrSymbol symbol;
    symbol.kind = PQrSymbolKind::dots;
    symbol.density = density;
    symbol.joinPatterns = joinPatterns;
    return symbol;
}

namespace {

enum class Component { data, finder, timing, alignment };

// One painting of a code: the geometry of its modules and which of them are drawn.
class CodePainter
{
public:
    // The code rect is square, so its width alone sets the module side; a 250-wide rect for a
    // 25-module version-2 code gives 10.
    CodePainter(const PQrMatrix &matrix, const PQrDecoration &decoration, const QRectF &codeRect)
        : m_matrix(matrix)
        , m_decoration(decoration)
        , m_codeRect(codeRect)
        , m_module(codeRect.width() / matrix.size())
    {
        // An image area exists only for a non-null image with a positive scale. It is a square of
        // scale × code width centred on the code, so 0.2 × 250 gives 50.
        if (decoration.image && !decoration.image->image.isNull() && decoration.image->scale > 0) {
            const double side = codeRect.width() * decoration.image->scale;
            m_imageRect = QRectF(codeRect.center().x() - side / 2, codeRect.center().y() - side / 2, side, side);
        }
    }

    void paint(QPainter &painter) const
    {
        // The brush is computed once against the whole code rect, so a gradient runs continuously
        // across every component.
        const QBrush brush = m_decoration.paint.brushFor(m_codeRect);
        const PQrShape &shape = m_decoration.shape;
        // modules uses winding fill, so overlapping shapes such as runs and fillets merge.
        // patterns uses odd-even fill, so nested outlines alternate: the outer one is filled, the
        // hole is empty and the centre is filled.
        QPainterPath modules;
        modules.setFillRule(Qt::WindingFill);
        QPainterPath patterns; // joined shapes with holes
        patterns.setFillRule(Qt::OddEvenFill);

        addComponent(modules, patterns, Component::data, shape.base);
        // Finder and timing fall back to the base symbol when the shape sets none of their own.
        addComponent(modules, patterns, Component::finder, shape.finder ? *shape.finder : shape.base);
        addComponent(modules, patterns, Component::timing, shape.timing ? *shape.timing : shape.base);
        switch (shape.alignment) {
        case PQrAlignmentStyle::base:
            addComponent(modules, patterns, Component::alignment, shape.base);
            break;
        case PQrAlignmentStyle::symbol:
            addComponent(modules, patterns, Component::alignment, shape.alignmentSymbol);
            break;
        case PQrAlignmentStyle::squareRing:
            // This style adds only the rings to patterns; the matrix's alignment modules are not
            // drawn.
            addSquareAlignmentRings(patterns);
            break;
        }

        paintModules(painter, modules, patterns, brush);
        // The image is painted after the modules, so it lies on top of them.
        if (!m_imageRect.isEmpty())
            paintImage(painter);
    }

private:
    // A gradient evaluated along the many small spans of the modules' outline costs far more than a
    // solid fill. When the painter draws straight onto an image, the modules are filled solid into
    // a layer that then takes the gradient in one pass over its pixels.
    void paintModules(QPainter &painter, const QPainterPath &modules, const QPainterPath &patterns,
                      const QBrush &brush) const
    {
        // The layer is used only for a non-solid brush on an image device whose transform is at
        // most a translation. Every other case fills the paths with the brush directly.
        const bool layered = brush.style() != Qt::SolidPattern && painter.device()
            && painter.device()->devType() == QInternal::Image && painter.transform().type() <= QTransform::TxTranslate;
        if (!layered) {
            painter.save();
            painter.setPen(Qt::NoPen);
            painter.setBrush(brush);
            painter.drawPath(modules);
            painter.drawPath(patterns);
            painter.restore();
            return;
        }
        // The layer covers the code rect in device pixels, placed by the translation part of the
        // painter's transform.
        const QRect area = m_codeRect.toAlignedRect().translated(painter.transform().map(QPoint(0, 0)));
        QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
        layer.fill(Qt::transparent);
        {
            QPainter layerPainter(&layer);
            layerPainter.setRenderHint(QPainter::Antialiasing, true);
            // Shifting by the painter's translation minus the layer's top-left maps code
            // coordinates onto the layer the way the target painter would map them.
            layerPainter.translate(-area.topLeft() + painter.transform().map(QPoint(0, 0)));
            layerPainter.setPen(Qt::NoPen);
            // Black only records coverage. SourceIn then replaces it with the brush while keeping
            // the paths' antialiased alpha.
            layerPainter.setBrush(Qt::black);
            layerPainter.drawPath(modules);
            layerPainter.drawPath(patterns);
            layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            layerPainter.fillRect(m_codeRect, brush);
        }
        painter.save();
        // The layer is already in device pixels, so the transform is reset before the layer is
        // drawn at the area's top-left.
        painter.resetTransform();
        painter.drawImage(area.topLeft(), layer);
        painter.restore();
    }

    // Tests run in this order, so a module with several role flags belongs to the first match:
    // finder, then alignment, then timing, else data.
    Component componentOf(int x, int y) const
    {
        if (m_matrix.isFinder(x, y))
            return Component::finder;
        if (m_matrix.isAlignment(x, y))
            return Component::alignment;
        if (m_matrix.isTiming(x, y))
            return Component::timing;
        return Component::data;
    }

    QRectF cell(int x, int y) const
    {
        return QRectF(m_codeRect.x() + x * m_module, m_codeRect.y() + y * m_module, m_module, m_module);
    }

    bool intersectsImage(int x, int y) const
    {
        // Any overlap counts, so a module only partly under the image is also left out.
        return !m_imageRect.isEmpty() && m_imageRect.intersects(cell(x, y));
    }

    // Under the embedded image, where modules are left out (finder patterns never are).
    bool isCovered(int x, int y) const
    {
        // Finder modules stay even where the image reaches them.
        return intersectsImage(x, y) && componentOf(x, y) != Component::finder;
    }

    // A dark module of the component that is drawn (not under the embedded image).
    bool isDrawn(int x, int y, Component component) const
    {
        // Cells outside the matrix count as not drawn, so neighbour tests at the border treat it
        // as empty and round there.
        if (x < 0 || y < 0 || x >= m_matrix.size() || y >= m_matrix.size())
            return false;
        return m_matrix.isDark(x, y) && componentOf(x, y) == component && !isCovered(x, y);
    }

    void addComponent(QPainterPath &modules, QPainterPath &patterns, Component component,
                      const PQrSymbol &symbol) const
    {
        // Joined finders replace per-module drawing for squares and dots; the smooth kind always
        // goes module by module.
        if (component == Component::finder && symbol.joinPatterns && symbol.kind != PQrSymbolKind::smooth) {
            addJoinedFinders(patterns, symbol);
            return;
        }
        // Joined alignment shapes exist only for dots; squares with joinPatterns still draw their
        // alignment modules one by one.
        if (component == Component::alignment && symbol.joinPatterns && symbol.kind == PQrSymbolKind::dots) {
            addJoinedDotAlignments(modules, patterns, symbol);
            return;
        }
        const int size = m_matrix.size();
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                if (!isDrawn(x, y, component)) {
                    // In the smooth style an empty cell can still take concave fillets from drawn
                    // neighbours, unless the image overlaps it.
                    if (symbol.kind == PQrSymbolKind::smooth && !intersectsImage(x, y))
                        addSmoothFillets(modules, x, y, component, symbol);
                    continue;
                }
                switch (symbol.kind) {
                case PQrSymbolKind::smooth: {
                    // A run of modules side by side rounds only at its two ends: one shape.
                    int end = x + 1;
                    while (end < size && isDrawn(end, y, component))
                        ++end;
                    addSmoothRun(modules, x, end - 1, y, component, symbol);
                    // x moves to the run's last module; the loop's ++x then steps past it.
                    x = end - 1;
                    break;
                }
                case PQrSymbolKind::squares:
                    // Merging applies only to full-size, unrounded squares; smaller or rounded
                    // squares would lose their gaps or corners if joined.
                    if (symbol.density >= 1.0 && symbol.cornerRounding <= 0) {
                        // Whole squares side by side make one rectangle: fewer edges to rasterise.
                        int end = x + 1;
                        while (end < size && isDrawn(end, y, component))
                            ++end;
                        // united spans from the first cell's left edge to the last cell's right
                        // edge, so modules 3..6 give one rectangle four modules wide.
                        modules.addRect(cell(x, y).united(cell(end - 1, y)));
                        x = end - 1;
                    } else {
                        addSquareModule(modules, cell(x, y), symbol);
                    }
                    break;
                case PQrSymbolKind::dots:
                    addDotModule(modules, cell(x, y), symbol.density);
                    break;
                }
            }
        }
    }

    static QRectF shrunk(const QRectF &rect, double density)
    {
        // Density is clamped to 0..1 and the cell shrinks equally on every side: density 0.8 in a
        // 10-unit cell insets 1 on each side, leaving an 8-unit square.
        const double inset = rect.width() * (1 - std::clamp(density, 0.0, 1.0)) / 2;
        return rect.adjusted(inset, inset, -inset, -inset);
    }

    static void addSquareModule(QPainterPath &path, const QRectF &cell, const PQrSymbol &symbol)
    {
        const QRectF square = shrunk(cell, symbol.density);
        // A cornerRounding of 1 gives a radius of half the square's side, which turns the square
        // into a circle.
        const double radius = std::clamp(symbol.cornerRounding, 0.0, 1.0) * square.width() / 2;
        if (radius > 0)
            path.addRoundedRect(square, radius, radius);
        else
            path.addRect(square);
    }

    static void addDotModule(QPainterPath &path, const QRectF &cell, double density)
    {
        path.addEllipse(shrunk(cell, density));
    }

    // Modules first..last of a row, drawn modules with nothing drawn beside the run: a module's
    // corner rounds where both neighbours beside that corner are empty, which inside a run never
    // happens, so only the run's outer corners can round.
    void addSmoothRun(QPainterPath &path, int first, int last, int y, Component component, const PQrSymbol &symbol) const
    {
        const QRectF c = cell(first, y).united(cell(last, y));
        // The radius is at most half a module, so the two arcs at one end of a single-module run
        // just meet: a roundFactor of 0.5 with 10-unit modules gives 2.5.
        const double r = std::clamp(symbol.roundFactor, 0.0, 1.0) * m_module / 2;
        // A corner rounds when the cell above or below that end is not drawn. The cell beside the
        // end is empty because the run stops only at an undrawn cell and starts after one.
        const double tl = !isDrawn(first, y - 1, component) ? r : 0;
        const double tr = !isDrawn(last, y - 1, component) ? r : 0;
        const double br = !isDrawn(last, y + 1, component) ? r : 0;
        const double bl = !isDrawn(first, y + 1, component) ? r : 0;

        QPainterPath shape;
        // The outline goes clockwise from the top edge, with a quarter arc in each rounded corner
        // between the straight sides.
        shape.moveTo(c.left() + tl, c.top());
        shape.lineTo(c.right() - tr, c.top());
        if (tr > 0)
            shape.arcTo(QRectF(c.right() - 2 * tr, c.top(), 2 * tr, 2 * tr), 90, -90);
        shape.lineTo(c.right(), c.bottom() - br);
        if (br > 0)
            shape.arcTo(QRectF(c.right() - 2 * br, c.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
        shape.lineTo(c.left() + bl, c.bottom());
        if (bl > 0)
            shape.arcTo(QRectF(c.left(), c.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
        shape.lineTo(c.left(), c.top() + tl);
        if (tl > 0)
            shape.arcTo(QRectF(c.left(), c.top(), 2 * tl, 2 * tl), 180, -90);
        shape.closeSubpath();
        path.addPath(shape);
    }

    // Inner corners: an empty cell whose two neighbours beside a corner and the one across it are
    // drawn gets a concave fillet in that corner, so the shape flows round the bend.
    void addSmoothFillets(QPainterPath &path, int x, int y, Component component, const PQrSymbol &symbol) const
    {
        // Fillets use the same radius as the runs, so they meet the runs' rounded ends; a
        // roundFactor of 0 gives none.
        const double r = std::clamp(symbol.roundFactor, 0.0, 1.0) * m_module / 2;
        if (r <= 0)
            return;
        const QRectF c = cell(x, y);
        const bool up = isDrawn(x, y - 1, component);
        const bool down = isDrawn(x, y + 1, component);
        const bool left = isDrawn(x - 1, y, component);
        const bool right = isDrawn(x + 1, y, component);
        const auto fillet = [&](QPointF corner, double dx, double dy, double startAngle, double sweep) {
            // The corner square of side r minus the quarter circle centred r inside the cell.
            QPainterPath piece;
            piece.moveTo(corner);
            piece.lineTo(corner.x() + dx * r, corner.y());
            const QPointF centre(corner.x() + dx * r, corner.y() + dy * r);
            piece.arcTo(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), startAngle, sweep);
            piece.closeSubpath();
            path.addPath(piece);
        };
        // All three cells around a corner must be drawn. An empty cell with drawn cells above, to
        // the left and up-left gets a top-left fillet; a diagonal alone gives none.
        if (up && left && isDrawn(x - 1, y - 1, component))
            fillet(c.topLeft(), 1, 1, 90, 90);
        if (up && right && isDrawn(x + 1, y - 1, component))
            fillet(c.topRight(), -1, 1, 90, -90);
        if (down && left && isDrawn(x - 1, y + 1, component))
            fillet(c.bottomLeft(), 1, -1, 270, -90);
        if (down && right && isDrawn(x + 1, y + 1, component))
            fillet(c.bottomRight(), -1, -1, 270, 90);
    }

    QList<QPoint> finderOrigins() const
    {
        // The finders are 7 modules wide; for a 21-module code their origins are (0, 0), (14, 0)
        // and (0, 14).
        const int far = m_matrix.size() - 7;
        return {QPoint(0, 0), QPoint(far, 0), QPoint(0, far)};
    }

    void addJoinedFinders(QPainterPath &patterns, const PQrSymbol &symbol) const
    {
        const double m = m_module;
        for (const QPoint &origin : finderOrigins()) {
            // Three nested rectangles under odd-even fill give the 7 × 7 ring, the empty 5 × 5 gap
            // and the 3 × 3 centre; with 10-unit modules their sides are 70, 50 and 30. They are
            // drawn from geometry alone, without reading the matrix's dark bits.
            const QRectF outer(m_codeRect.x() + origin.x() * m, m_codeRect.y() + origin.y() * m, 7 * m, 7 * m);
            const QRectF hole = outer.adjusted(m, m, -m, -m);
            const QRectF centre = outer.adjusted(2 * m, 2 * m, -2 * m, -2 * m);
            if (symbol.kind == PQrSymbolKind::dots) {
                // Dots use fixed radii in modules rather than cornerRounding.
                patterns.addRoundedRect(outer, 2.25 * m, 2.25 * m);
                patterns.addRoundedRect(hole, 1.5 * m, 1.5 * m);
                patterns.addRoundedRect(centre, 1.0 * m, 1.0 * m);
            } else {
                // A cornerRounding of 1 gives a radius of one module, the same on all three
                // rectangles.
                const double radius = std::clamp(symbol.cornerRounding, 0.0, 1.0) * m;
                patterns.addRoundedRect(outer, radius, radius);
                patterns.addRoundedRect(hole, radius, radius);
                patterns.addRoundedRect(centre, radius, radius);
            }
        }
    }

    void addJoinedDotAlignments(QPainterPath &modules, QPainterPath &patterns, const PQrSymbol &symbol) const
    {
        const double m = m_module;
        for (const QRect &pattern : m_matrix.alignmentPatterns()) {
            // A pattern whose centre module is under the image is left out whole.
            if (isCovered(pattern.left() + 2, pattern.top() + 2))
                continue;
            const QRectF outer(m_codeRect.x() + pattern.left() * m, m_codeRect.y() + pattern.top() * m, 5 * m, 5 * m);
            patterns.addRoundedRect(outer, 1.75 * m, 1.75 * m);
            patterns.addRoundedRect(outer.adjusted(m, m, -m, -m), 1.0 * m, 1.0 * m);
            // The centre dot is at least 0.9 of a module wide, even for lower densities.
            modules.addEllipse(shrunk(outer.adjusted(2 * m, 2 * m, -2 * m, -2 * m), std::max(symbol.density, 0.9)));
        }
    }

    // Each alignment pattern as a square ring one module wide and its single centre module; the
    // ring of modules between them stays empty.
    void addSquareAlignmentRings(QPainterPath &patterns) const
    {
        const double m = m_module;
        for (const QRect &pattern : m_matrix.alignmentPatterns()) {
            if (isCovered(pattern.left() + 2, pattern.top() + 2))
                continue;
            // Width and height mark the last module, so + 1 gives the full five-module side; a
            // pattern at (16, 16) spans 16 m to 21 m.
            const QRectF r(QPointF(pattern.left() * m, pattern.top() * m),
                           QPointF((pattern.left() + pattern.width() + 1) * m, (pattern.top() + pattern.height() + 1) * m));
            const QRectF placed = r.translated(m_codeRect.topLeft());
            patterns.addRect(placed);
            // The outer rect, the gap and the centre alternate under odd-even fill, leaving the
            // one-module gap empty.
            patterns.addRect(placed.adjusted(m, m, -m, -m));
            patterns.addRect(placed.adjusted(2 * m, 2 * m, -2 * m, -2 * m));
        }
    }

    void paintImage(QPainter &painter) const
    {
        const QImage &image = m_decoration.image->image;
        // The image is fitted into the square keeping its aspect ratio and centred there; a 200 ×
        // 100 image in a 50-unit square becomes 50 × 25.
        QSizeF fitted = QSizeF(image.size()).scaled(m_imageRect.size(), Qt::KeepAspectRatio);
        const QRectF target(m_imageRect.center().x() - fitted.width() / 2, m_imageRect.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.save();
        painter.setClipRect(m_imageRect, Qt::IntersectClip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, image);
        painter.restore();
    }

    // These are references: the matrix and the decoration must outlive the painter. paint ensures
    // this by using it only as a temporary.
    const PQrMatrix &m_matrix;
    const PQrDecoration &m_decoration;
    QRectF m_codeRect;
    double m_module;
    QRectF m_imageRect;
};

} // namespace

namespace PStyledQr {

QRectF codeRect(const PQrMatrix &matrix, const PQrDecoration &decoration, const QRectF &target)
{
    // A negative quiet zone counts as none.
    const int quiet = std::max(decoration.quietZoneModules, 0);
    // The square of the shorter side is centred in the target, so a non-square target leaves space
    // along its longer axis.
    const double side = std::min(target.width(), target.height());
    // The quiet zone is counted in modules on each side. A 21-module code with 4 quiet modules in
    // a 290-wide target gets 290 / 29 = 10 units per module and starts 40 in from the square's
    // edge.
    const double module = side / double(matrix.size() + 2 * quiet);
    const QPointF origin(target.center().x() - side / 2 + quiet * module, target.center().y() - side / 2 + quiet * module);
    return QRectF(origin, QSizeF(module * matrix.size(), module * matrix.size()));
}

void paint(QPainter &painter, const PQrMatrix &matrix, const PQrDecoration &decoration, const QRectF &target)
{
    // An empty matrix or target draws nothing, not even the background.
    if (matrix.size() <= 0 || target.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A fully transparent background is skipped; otherwise it fills the whole target, not just the
    // code's square.
    if (decoration.background.alpha() > 0)
        painter.fillRect(target, decoration.background);
    CodePainter(matrix, decoration, codeRect(matrix, decoration, target)).paint(painter);
    painter.restore();
}

QImage render(const PQrMatrix &matrix, const PQrDecoration &decoration, int size)
{
    // A non-positive size gives a null image.
    if (size <= 0)
        return {};
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The image starts transparent, so a transparent background leaves the margins transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, matrix, decoration, QRectF(0, 0, size, size));
    // The painter is ended before the image is returned, so all drawing is finished in it.
    painter.end();
    return image;
}

} // namespace PStyledQr
