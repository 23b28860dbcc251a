/*
 * Tests the appcast feed parser, which turns RSS bytes into a list of items holding a title, link,
 * publication date, versions, minimum system, release-notes link and enclosure details. feed()
 * wraps item markup in an RSS channel that declares the update and dc namespaces. Each test checks
 * which fields get filled, which fallbacks apply and which inputs are refused. A malformed
 * document throws PFormatException. A bad value inside a well-formed item empties only that field,
 * while an overlong version text drops the whole item.
 */
#include "platform/errors/exceptions.h"
#include "platform/updater/appcast_parser.h"
#include "support/test_main.h"

#include <QTest>

namespace {
// Builds a complete document around the given item markup; the namespace declarations are what
// make the prefixed elements readable, as the undeclared-prefix row of refused_data shows.
QByteArray feed(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"\n"
           "     xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
           "  <channel>\n"
           "    <title>Parlivo</title>\n"
           "    <link>https://parlivo.example.com</link>\n"
           + items +
           "  </channel>\n"
           "</rss>\n";
}
} // namespace

class TestAppcastParser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readsEveryField();
    void toleratesMissingOptionalFields();
    void versionsFromEnclosureAttributes();
    void itemElementsWinOverEnclosureAttributes();
    void keepsFeedOrderAndSkipsUnknownElements();
    void badNumbersAndAddressesBecomeEmpty();
    void channelWithoutItems();
    void overlongVersionTextsLeaveTheItemOut_data();
    void overlongVersionTextsLeaveTheItemOut();
    void enclosureNamesItsSystem();
    void refused_data();
    void refused();
};

void TestAppcastParser::readsEveryField()
{
    const auto items = PAppcastParser::parse(feed(R"(
    <item>
      <title>Version 1.5.0</title>
      <link>https://parlivo.example.com/en/download</link>
      <pubDate>Wed, 09 Jan 2019 19:20:11 +0000</pubDate>
      <description><![CDATA[<h2>New</h2><p>Faster</p>]]></description>
      <sparkle:version>51</sparkle:version>
      <sparkle:shortVersionString>1.5.0</sparkle:shortVersionString>
      <sparkle:minimumSystemVersion>11.0</sparkle:minimumSystemVersion>
      <sparkle:releaseNotesLink>https://parlivo.example.com/notes/1.5.0.html</sparkle:releaseNotesLink>
      <enclosure url="https://cdn.example.com/Parlivo-1.5.0.zip" length="1623481" type="application/octet-stream"
                 sparkle:edSignature="c2lnbmF0dXJl"/>
    </item>)"));
    QCOMPARE(items.size(), 1);
    const PAppcastItem &item = items.first();
    QCOMPARE(item.title, QStringLiteral("Version 1.5.0"));
    QCOMPARE(item.link, QUrl(QStringLiteral("https://parlivo.example.com/en/download")));
    QCOMPARE(item.pubDateText, QStringLiteral("Wed, 09 Jan 2019 19:20:11 +0000"));
    // The date text is kept as written and is also parsed into a UTC QDateTime; the +0000 zone
    // gives 19:20:11 UTC.
    QCOMPARE(item.pubDate, QDateTime(QDate(2019, 1, 9), QTime(19, 20, 11), Qt::UTC));
    QCOMPARE(item.version, QStringLiteral("51"));
    QCOMPARE(item.shortVersionString, QStringLiteral("1.5.0"));
    QCOMPARE(item.minimumSystemVersion, QStringLiteral("11.0"));
    QCOMPARE(item.releaseNotesLink, QUrl(QStringLiteral("https://parlivo.example.com/notes/1.5.0.html")));
    QCOMPARE(item.enclosureUrl, QUrl(QStringLiteral("https://cdn.example.com/Parlivo-1.5.0.zip")));
    QCOMPARE(item.enclosureLength, 1623481);
    QCOMPARE(item.enclosureType, QStringLiteral("application/octet-stream"));
    // displayVersion prefers the short version string over the build, and downloadPage prefers the
    // item link.
    QCOMPARE(item.displayVersion(), QStringLiteral("1.5.0"));
    QCOMPARE(item.downloadPage(), item.link);
}

void TestAppcastParser::toleratesMissingOptionalFields()
{
    const auto items = PAppcastParser::parse(feed(R"(
    <item>
      <sparkle:version>7</sparkle:version>
    </item>)"));
    QCOMPARE(items.size(), 1);
    const PAppcastItem &item = items.first();
    QCOMPARE(item.version, QStringLiteral("7"));
    QVERIFY(item.title.isEmpty());
    QVERIFY(item.pubDateText.isEmpty());
    QVERIFY(!item.pubDate.isValid());
    QVERIFY(item.link.isEmpty());
    QVERIFY(item.enclosureUrl.isEmpty());
    // An absent length is reported as −1.
    QCOMPARE(item.enclosureLength, -1);
    QVERIFY(item.shortVersionString.isEmpty());
    QVERIFY(item.minimumSystemVersion.isEmpty());
    QVERIFY(item.releaseNotesLink.isEmpty());
    // With no short version, displayVersion falls back to the build version; with neither a link
    // nor an enclosure, downloadPage is empty.
    QCOMPARE(item.displayVersion(), QStringLiteral("7"));
    QVERIFY(item.downloadPage().isEmpty());
}

void TestAppcastParser::versionsFromEnclosureAttributes()
{
    // The build and short version can also come as attributes of the enclosure when the item has
    // no such elements.
    const auto items = PAppcastParser::parse(feed(R"(
    <item>
      <title>Version 1.4.1</title>
      <enclosure url="https://cdn.example.com/Parlivo-1.4.1.zip" sparkle:version="44"
                 sparkle:shortVersionString="1.4.1" length="10" type="application/zip"/>
    </item>)"));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().version, QStringLiteral("44"));
    QCOMPARE(items.first().shortVersionString, QStringLiteral("1.4.1"));
    // Without a web page the download itself is what is offered.
    QCOMPARE(items.first().downloadPage(), QUrl(QStringLiteral("https://cdn.example.com/Parlivo-1.4.1.zip")));
}

void TestAppcastParser::itemElementsWinOverEnclosureAttributes()
{
    // Item elements take precedence over enclosure attributes, whether they come before or after
    // the enclosure.
    const auto items = PAppcastParser::parse(feed(R"(
    <item>
      <sparkle:version>45</sparkle:version>
      <enclosure url="https://cdn.example.com/a.zip" sparkle:version="44" sparkle:shortVersionString="1.4.1"/>
      <sparkle:shortVersionString>1.4.2</sparkle:shortVersionString>
    </item>)"));
    QCOMPARE(items.first().version, QStringLiteral("45"));
    QCOMPARE(items.first().shortVersionString, QStringLiteral("1.4.2"));
}

void TestAppcastParser::keepsFeedOrderAndSkipsUnknownElements()
{
    // Unknown elements at channel and item level are skipped together with their children. A
    // version attribute on another update-namespace element is ignored, and so is an unprefixed
    // version element.
    const auto items = PAppcastParser::parse(feed(R"(
    <language>en</language>
    <item>
      <title>One</title>
      <dc:creator>Someone<b>nested</b></dc:creator>
      <sparkle:version>1</sparkle:version>
      <sparkle:criticalUpdate sparkle:version="0"/>
      <version>999</version>
    </item>
    <image><url>https://example.com/x.png</url></image>
    <item><title>Two</title><sparkle:version>2</sparkle:version></item>)"));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).title, QStringLiteral("One"));
    QCOMPARE(items.at(0).version, QStringLiteral("1")); // an element outside the update namespace is not the version
    QCOMPARE(items.at(1).title, QStringLiteral("Two"));
    QCOMPARE(items.at(1).version, QStringLiteral("2"));
}

void TestAppcastParser::badNumbersAndAddressesBecomeEmpty()
{
    // A date that cannot be read leaves pubDate invalid but keeps the raw text, a link that cannot
    // be parsed becomes empty, and negative or non-numeric lengths become −1. Both items are still
    // returned.
    const auto items = PAppcastParser::parse(feed(R"(
    <item>
      <pubDate>yesterday</pubDate>
      <link>https://exa mple.com/%zz</link>
      <enclosure url="https://cdn.example.com/a.zip" length="-5"/>
      <sparkle:version>3</sparkle:version>
    </item>
    <item>
      <enclosure url="https://cdn.example.com/b.zip" length="many"/>
      <sparkle:version>4</sparkle:version>
    </item>)"));
    QCOMPARE(items.size(), 2);
    QCOMPARE(items.at(0).pubDateText, QStringLiteral("yesterday"));
    QVERIFY(!items.at(0).pubDate.isValid());
    QVERIFY(items.at(0).link.isEmpty());
    QCOMPARE(items.at(0).enclosureLength, -1);
    QCOMPARE(items.at(1).enclosureLength, -1);
}

void TestAppcastParser::channelWithoutItems()
{
    // A channel without items gives an empty list, not an error.
    QVERIFY(PAppcastParser::parse(feed({})).isEmpty());
}

void TestAppcastParser::overlongVersionTextsLeaveTheItemOut_data()
{
    QTest::addColumn<QByteArray>("fields");
    // maxVersionLength characters are allowed and one more is not. A 1 MiB text checks the limit
    // for very large input, both as element text and as an enclosure attribute.
    const QByteArray longest(PAppcastParser::maxVersionLength, '9');
    const QByteArray tooLong(PAppcastParser::maxVersionLength + 1, '9');
    const QByteArray huge(1024 * 1024, '9');
    QTest::newRow("build version") << "<sparkle:version>" + tooLong + "</sparkle:version>";
    QTest::newRow("huge build version") << "<sparkle:version>" + huge + "</sparkle:version>";
    QTest::newRow("shown version") << "<sparkle:version>7</sparkle:version><sparkle:shortVersionString>1." + tooLong
                                          + "</sparkle:shortVersionString>";
    QTest::newRow("enclosure version") << "<enclosure url=\"https://cdn.example.com/a.zip\" sparkle:version=\"" + huge
                                              + "\"/>";
    QTest::newRow("minimum system") << "<sparkle:version>7</sparkle:version><sparkle:minimumSystemVersion>" + tooLong
                                           + "</sparkle:minimumSystemVersion>";
    // The only row expected to keep the odd item.
    QTest::newRow("longest allowed") << "<sparkle:version>" + longest + "</sparkle:version>";
}

void TestAppcastParser::overlongVersionTextsLeaveTheItemOut()
{
    QFETCH(QByteArray, fields);
    // The odd item is followed by a normal one, so every row also shows that dropping one item
    // does not stop the next from being read.
    const auto items = PAppcastParser::parse(feed("<item><title>Odd</title>" + fields + "</item>"
                                                  "<item><title>Fine</title><sparkle:version>8</sparkle:version></item>"));
    // The expected count comes from the row name: 2 for the longest allowed text and 1 otherwise.
    // In both cases the last item is the normal one.
    const bool allowed = QByteArray(QTest::currentDataTag()) == "longest allowed";
    QCOMPARE(items.size(), allowed ? 2 : 1);
    QCOMPARE(items.last().title, QStringLiteral("Fine"));
    for (const PAppcastItem &item : items) {
        // Whatever items are kept stay within the limit in both version fields.
        QVERIFY(item.version.size() <= PAppcastParser::maxVersionLength);
        QVERIFY(item.shortVersionString.size() <= PAppcastParser::maxVersionLength);
    }
}

void TestAppcastParser::enclosureNamesItsSystem()
{
    // An enclosure without an os attribute, or no enclosure at all, means macos; a given value is
    // lower-cased, so Windows becomes windows.
    const auto items = PAppcastParser::parse(feed(R"(
    <item><sparkle:version>2</sparkle:version><enclosure url="https://cdn.example.com/a.zip"/></item>
    <item><sparkle:version>2</sparkle:version><enclosure url="https://cdn.example.com/a.exe" sparkle:os="Windows"/></item>
    <item><sparkle:version>2</sparkle:version><enclosure url="https://cdn.example.com/a.AppImage" sparkle:os="linux"/></item>
    <item><sparkle:version>2</sparkle:version></item>)"));
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).operatingSystem, QStringLiteral("macos"));
    QCOMPARE(items.at(1).operatingSystem, QStringLiteral("windows"));
    QCOMPARE(items.at(2).operatingSystem, QStringLiteral("linux"));
    QCOMPARE(items.at(3).operatingSystem, QStringLiteral("macos"));
}

void TestAppcastParser::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Each row is a document that must be refused: empty or non-XML bytes, XML without an RSS
    // channel, unclosed or truncated markup, an undeclared namespace prefix, internal and external
    // entity declarations, and an undeclared entity reference.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("{\"version\": \"1.0\"}");
    QTest::newRow("html page") << QByteArray("<html><body>Not found</body></html>");
    QTest::newRow("rss without channel") << QByteArray("<rss version=\"2.0\"></rss>");
    QTest::newRow("unclosed item") << QByteArray("<rss><channel><item><title>x</title></channel></rss>");
    // Cutting the built document to 120 bytes ends it well before the item markup, leaving it
    // unclosed.
    QTest::newRow("truncated") << feed("<item><title>x</title></item>").left(120);
    QTest::newRow("undeclared namespace prefix")
        << QByteArray("<rss><channel><item><sparkle:version>2</sparkle:version></item></channel></rss>");
    // Nested entity definitions, an entity naming a file and an unknown entity reference are all
    // refused rather than expanded or resolved.
    QTest::newRow("entity expansion") << QByteArray(
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n"
        "<rss><channel><item><title>&b;</title></item></channel></rss>");
    QTest::newRow("external entity") << QByteArray(
        "<?xml version=\"1.0\"?>\n"
        "<!DOCTYPE rss [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
        "<rss><channel><item><title>&x;</title></item></channel></rss>");
    QTest::newRow("undeclared entity") << QByteArray("<rss><channel><item><title>&x;</title></item></channel></rss>");
}

void TestAppcastParser::refused()
{
    QFETCH(QByteArray, bytes);
    // parse is called once to check the exception type, then again to read the message, which must
    // start with a fixed prefix.
    QVERIFY_THROWS_EXCEPTION(PFormatException, PAppcastParser::parse(bytes));
    try {
        PAppcastParser::parse(bytes);
    } catch (const PFormatException &error) {
        QVERIFY2(error.message().startsWith(QStringLiteral("Appcast feed could not be read")),
                 qPrintable(error.message()));
    }
}

P_TEST_GUILESS_MAIN(TestAppcastParser)
#include "test_appcast_parser.moc"
