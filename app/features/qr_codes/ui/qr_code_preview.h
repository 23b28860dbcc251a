#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The plain QR code of a link (level M, square black modules on white) as a square of the widget's
// size, for a phone to scan from the screen. Modules are whole device pixels, so the code never
// blurs; the white square around them is the quiet zone (at least two modules). An empty or
// unencodable link shows the white square alone.
//
// The module images are cached per link for the process, so repainting or reusing the widget for
// another table never encodes a link again. Announced to assistive technology as an image.
class PQrCodePreview : public QWidget
{
    Q_OBJECT

public:
    explicit PQrCodePreview(QWidget *parent = nullptr);

    void setLink(const QString &link);
    QString link() const { return m_link; }

    // The link's modules, one pixel each, black on white (Format_Mono); null when it has none.
    static QImage modulesOf(const QString &link);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_link;
    // The code at the size last painted, ready to be copied as it is.
    QImage m_scaled;
    QString m_scaledLink;
    int m_scaledSide = 0;
};
