/*
 * Tests PQrLogoLoader::load, which turns a logo link and a scale into an optional image by
 * fetching it over HTTP and decoding it. A local PScriptedHttpServer serves scripted replies for
 * each path and counts requests, so the tests can show when nothing was fetched. PTestWait::settle
 * runs the returned task to its end and gives either an error pointer or a value that holds an
 * optional image. failureText turns any error into text of the form "TypeName: message", so rows
 * can match failures by prefix. A loader built with its own fetch function shows that the HTTP
 * client can be replaced.
 */
#include "app/features/qr_codes/export/qr_logo_loader.h"
#include "platform/errors/exceptions.h"
#include "support/test_main.h"
#include "tests/support/scripted_http_server.h"
#include "tests/support/test_wait.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>

namespace {

// Encodes the image into memory in the named format with QImageWriter, giving the bytes that a
// server reply carries.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

// A plain RGB32 image filled with one colour; the assertions look only at its size.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x15, 0x5E, 0xEF));
    return image;
}

// An empty pointer reads "no failure", a PException gives its type name and message, and any other
// exception gives "other"; rethrowing is how the exception held by an exception_ptr is inspected.
QString failureText(const std::exception_ptr &error)
{
    if (!error)
        return QStringLiteral("no failure");
    try {
        std::rethrow_exception(error);
    } catch (const PException &e) {
        return e.typeName() + QStringLiteral(": ") + e.message();
    } catch (...) {
        return QStringLiteral("other");
    }
}

} // namespace

// The logo of a card design comes through the bounded HTTP client and a bounded decoder.
class TestQrLogoLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noLogoFetchesNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<double>("scale");
        // Each row should give no logo without any request: a scale of 0, below 0 or NaN, or a
        // link that is empty or only spaces.
        QTest::newRow("scale 0") << QStringLiteral("/logo.png") << 0.0;
        QTest::newRow("negative scale") << QStringLiteral("/logo.png") << -0.1;
        QTest::newRow("not a number") << QStringLiteral("/logo.png") << qQNaN();
        QTest::newRow("only spaces") << QStringLiteral("   ") << 0.2;
        QTest::newRow("empty") << QString() << 0.2;
    }

    void noLogoFetchesNothing()
    {
        QFETCH(QString, url);
        QFETCH(double, scale);
        PScriptedHttpServer server;
        // Paths that start with a slash become full server URLs; other rows use the link as
        // written.
        const QString link = url.startsWith(QLatin1Char('/')) ? server.url(url).toString() : url;
        const PQrLogoLoader loader;
        const auto settled = PTestWait::settle(loader.load(link, scale));
        QVERIFY(!settled.error);
        // No error and an empty optional: having no logo is a normal result, not a failure.
        QVERIFY(!settled.value->has_value());
        // Zero requests shows that the loader returned before any fetch.
        QCOMPARE(server.requestCount(), 0);
    }

    void imagesOfTheAllowedTypes_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("format");
        // Each content type is paired with bytes in the same format, so decoding can succeed for
        // all three.
        QTest::newRow("png") << QByteArray("image/png") << QByteArray("png");
        QTest::newRow("jpeg") << QByteArray("image/jpeg") << QByteArray("jpeg");
        QTest::newRow("webp") << QByteArray("image/webp") << QByteArray("webp");
    }

    void imagesOfTheAllowedTypes()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, format);
        PScriptedHttpServer server;
        server.route("GET", QStringLiteral("/logo"), [&](const PRecordedRequest &) {
            return PScriptedReply::content(200, contentType, encoded(picture(120, 60), format.constData()));
        });
        const PQrLogoLoader loader;
        // Spaces around the URL are part of the input, so a passing row also shows that the link
        // is trimmed.
        const auto settled = PTestWait::settle(loader.load(QStringLiteral("  %1  ").arg(server.url(QStringLiteral("/logo")).toString()), 0.2));
        QVERIFY2(!settled.error, qPrintable(failureText(settled.error)));
        // The decoded image keeps the 120 by 60 size of the encoded picture.
        QCOMPARE((*settled.value)->size(), QSize(120, 60));
        QCOMPARE(server.requestCount(), 1);
    }

    void failures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("failure");
        QTest::newRow("bare file name") << QString() << QStringLiteral("logo.png")
                                        << QStringLiteral("StateError: QR logo URL is invalid.");
        QTest::newRow("ftp") << QString() << QStringLiteral("ftp://127.0.0.1/logo.png")
                             << QStringLiteral("StateError: QR logo URL is invalid.");
        QTest::newRow("file") << QString() << QStringLiteral("file:///etc/passwd")
                              << QStringLiteral("StateError: QR logo URL is invalid.");
        // Server rows name a path and leave link empty; link rows leave path empty; failure is
        // matched as a prefix of the error text.
        QTest::newRow("404") << QStringLiteral("/missing") << QString()
                             << QStringLiteral("StateError: QR logo request failed with status 404.");
        // Only an exception type name: the prefix match accepts any message after it.
        QTest::newRow("html") << QStringLiteral("/html") << QString() << QStringLiteral("PHttpContentTypeException");
        // The /huge route's body is 2097153 bytes, one byte over 2 MiB.
        QTest::newRow("over 2 MiB") << QStringLiteral("/huge") << QString()
                                    << QStringLiteral("PHttpResponseTooLargeException");
        QTest::newRow("not an image") << QStringLiteral("/garbage") << QString()
                                      << QStringLiteral("StateError: QR logo image could not be read.");
        // The 5000 by 2 picture is expected to fail at decoding, not at the HTTP stage.
        QTest::newRow("too many pixels") << QStringLiteral("/wide") << QString()
                                         << QStringLiteral("StateError: QR logo image could not be read.");
        // GIF bytes sent under an image/png content type still end in the decode failure.
        QTest::newRow("a GIF called PNG") << QStringLiteral("/gif") << QString()
                                          << QStringLiteral("StateError: QR logo image could not be read.");
    }

    void failures()
    {
        QFETCH(QString, path);
        QFETCH(QString, link);
        QFETCH(QString, failure);
        PScriptedHttpServer server;
        server.route("GET", QStringLiteral("/missing"),
                     [](const PRecordedRequest &) { return PScriptedReply::content(404, "image/png", "no"); });
        server.route("GET", QStringLiteral("/html"),
                     [](const PRecordedRequest &) { return PScriptedReply::content(200, "text/html", "<html>"); });
        server.route("GET", QStringLiteral("/huge"), [](const PRecordedRequest &) {
            return PScriptedReply::content(200, "image/png", QByteArray(2097153, 'x'));
        });
        server.route("GET", QStringLiteral("/garbage"),
                     [](const PRecordedRequest &) { return PScriptedReply::content(200, "image/png", "not a png"); });
        server.route("GET", QStringLiteral("/wide"), [](const PRecordedRequest &) {
            return PScriptedReply::content(200, "image/png", encoded(picture(5000, 2), "png"));
        });
        server.route("GET", QStringLiteral("/gif"), [](const PRecordedRequest &) {
            return PScriptedReply::content(200, "image/png", encoded(picture(20, 20), "gif"));
        });
        const PQrLogoLoader loader;
        // Link rows never reach the server, but every route is set up the same way for every row.
        const QString url = path.isEmpty() ? link : server.url(path).toString();
        const auto settled = PTestWait::settle(loader.load(url, 0.2));
        // Every row must fail; the scale 0.2 is positive, so the loader does not stop at the
        // no-logo check.
        QVERIFY(settled.error);
        QVERIFY2(failureText(settled.error).startsWith(failure), qPrintable(failureText(settled.error)));
    }

    void fetcherCanBeReplaced()
    {
        QList<QUrl> asked;
        // The injected fetcher takes the place of the HTTP client: it records each parsed URL it
        // is asked for and returns encoded PNG bytes.
        const PQrLogoLoader loader([&asked](QUrl url) -> QCoro::Task<QByteArray> {
            asked.append(url);
            co_return encoded(picture(8, 8), "png");
        });
        const auto settled = PTestWait::settle(loader.load(QStringLiteral("https://cdn.example/logo.png"), 0.1));
        QVERIFY(!settled.error);
        QCOMPARE((*settled.value)->size(), QSize(8, 8));
        // Exactly one fetch for the given URL, and the image is decoded from the injected bytes.
        QCOMPARE(asked, QList<QUrl>{QUrl(QStringLiteral("https://cdn.example/logo.png"))});
    }
};

P_TEST_MAIN(TestQrLogoLoader)
#include "test_qr_logo_loader.moc"
