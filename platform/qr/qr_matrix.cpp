/*
 * Builds a QR module matrix by encoding bytes with libqrencode under a process-wide mutex. It
 * turns the library's per-module bits into the matrix's own role flags, then marks the alignment
 * patterns itself from the version's centre coordinates. alignmentCentres supplies those
 * coordinates. encode records each pattern's rectangle and tags its 5 × 5 modules, clearing any
 * timing flag there.
 */
#include "platform/qr/qr_matrix.h"

#include "platform/errors/exceptions.h"

#include <QMutex>
#include <QMutexLocker>

#include <qrencode.h>

#include <memory>

namespace {

QRecLevel toQrencodeLevel(PQrErrorCorrection level)
{
    switch (level) {
    case PQrErrorCorrection::low:
        return QR_ECLEVEL_L;
    case PQrErrorCorrection::medium:
        return QR_ECLEVEL_M;
    case PQrErrorCorrection::quartile:
        return QR_ECLEVEL_Q;
    case PQrErrorCorrection::high:
        return QR_ECLEVEL_H;
    }
    // Reached only for a value outside the enum; it falls back to medium.
    return QR_ECLEVEL_M;
}

// libqrencode's module bits.
constexpr unsigned char kDarkBit = 0x01;
constexpr unsigned char kTimingBit = 0x10;
constexpr unsigned char kFinderBit = 0x40;

// The encoder keeps shared tables that it fills on first use; one encode at a time keeps that safe
// whatever the library was built with. An encode takes well under a millisecond.
QMutex &encoderMutex()
{
    static QMutex mutex;
    return mutex;
}

} // namespace

QList<int> PQrMatrix::alignmentCentres(int version)
{
    if (version < 2 || version > 40)
        return {};
    // Worked for version 7: count = 7 / 7 + 2 = 3, step = (28 + 6 + 1) / 4 * 2 = 16, and the
    // positions from the last one down are 38 and 22, after the fixed 6, giving {6, 22, 38}.
    const int count = version / 7 + 2;
    // The general formula would give 28 for version 32 ((128 + 12 + 1) / 10 * 2), so its step of
    // 26 is set directly.
    const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
    QList<int> centres(count);
    centres[0] = 6;
    for (int i = count - 1, position = version * 4 + 10; i >= 1; --i, position -= step)
        centres[i] = position;
    return centres;
}

PQrMatrix PQrMatrix::encode(const QByteArray &data, PQrErrorCorrection level)
{
    // The deleter ties the result to QRcode_free, so it is released on every exit from this
    // function.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(nullptr, QRcode_free);
    {
        QMutexLocker locker(&encoderMutex());
        // Version 0 lets the library pick the smallest version that holds the data; the lock
        // covers only this call.
        code.reset(QRcode_encodeData(int(data.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                                     0, toQrencodeLevel(level)));
    }
    // The code treats any null result as data that does not fit.
    if (!code)
        throw PArgumentError(QStringLiteral("The data does not fit into a QR code at this error-correction level"),
                             QStringLiteral("data"));

    PQrMatrix matrix;
    matrix.m_size = code->width;
    matrix.m_version = code->version;
    matrix.m_level = level;
    const int size = code->width;
    matrix.m_modules.resize(size * size);
    for (int i = 0; i < size * size; ++i) {
        const unsigned char bits = code->data[i];
        quint8 flags = 0;
        if (bits & kDarkBit)
            flags |= Dark;
        if (bits & kFinderBit)
            flags |= Finder;
        if (bits & kTimingBit)
            flags |= Timing;
        matrix.m_modules[i] = flags;
    }

    const QList<int> centres = alignmentCentres(code->version);
    // The left or top coordinate of the two far finders; for version 7 (45 modules) it is 38, the
    // largest centre, so the pairs (6, 38) and (38, 6) are skipped along with (6, 6).
    const int last = size - 7;
    for (int cy : centres) {
        for (int cx : centres) {
            const bool overlapsFinder = (cx == 6 && cy == 6) || (cx == 6 && cy == last) || (cx == last && cy == 6);
            if (overlapsFinder)
                continue;
            // Width and height are 4, so left + 4 is the pattern's last module, not one past it.
            matrix.m_alignmentPatterns.append(QRect(cx - 2, cy - 2, 4, 4));
            for (int y = cy - 2; y <= cy + 2; ++y) {
                for (int x = cx - 2; x <= cx + 2; ++x) {
                    // The Alignment flag is added to what the module already has, so its dark bit
                    // stays as encoded.
                    quint8 &module = matrix.m_modules[y * size + x];
                    // An alignment pattern on the timing row or column takes those modules over.
                    module = quint8((module & ~Timing) | Alignment);
                }
            }
        }
    }
    return matrix;
}
