#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QVector>

// Error-correction level of a QR code (the share of code words that may be lost: 7, 15, 25, 30 %).
enum class PQrErrorCorrection { low, medium, quartile, high };

// The module matrix of one QR code, with the role of each module: finder patterns (and their
// separators), timing patterns and alignment patterns, which the styled renderer draws apart.
class PQrMatrix
{
public:
    // Encodes the bytes in byte mode at the smallest version (1..40) that holds them at the level.
    // Throws PArgumentError when they do not fit into version 40.
    static PQrMatrix encode(const QByteArray &data, PQrErrorCorrection level);

    // Modules per side (21 for version 1, + 4 per version).
    int size() const { return m_size; }
    int version() const { return m_version; }
    PQrErrorCorrection errorCorrection() const { return m_level; }

    // Module (x, y), x to the right and y downwards from the top-left; false outside the matrix.
    bool isDark(int x, int y) const { return flags(x, y) & Dark; }
    bool isFinder(int x, int y) const { return flags(x, y) & Finder; }
    bool isTiming(int x, int y) const { return flags(x, y) & Timing; }
    bool isAlignment(int x, int y) const { return flags(x, y) & Alignment; }

    // The alignment patterns, in row-major order of their centres: each the 5 × 5 modules from
    // (left, top) with width and height 4 (the distance from the first to the last module).
    const QList<QRect> &alignmentPatterns() const { return m_alignmentPatterns; }

    // The centres of the alignment patterns along one axis for a version (empty for version 1).
    static QList<int> alignmentCentres(int version);

private:
    enum Flag : quint8 { Dark = 1, Finder = 2, Timing = 4, Alignment = 8 };

    quint8 flags(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= m_size || y >= m_size)
            return 0;
        return m_modules.at(y * m_size + x);
    }

    int m_size = 0;
    int m_version = 0;
    PQrErrorCorrection m_level = PQrErrorCorrection::medium;
    QVector<quint8> m_modules;
    QList<QRect> m_alignmentPatterns;
};
