/*
 * Reads an appcast with a namespace-aware QXmlStreamReader walked by hand. read() descends through
 * rss, channel and item; readItem() fills one item from its children; skip() consumes every
 * element that is not used. Each step must leave the reader past the end tag of the child it
 * handled, because nextStartElement() takes the next end tag as the end of the parent. Document
 * type declarations, entity references and XML errors stop the whole read through fail(). An item
 * with over-long version texts is dropped instead.
 */
#include "platform/updater/appcast_parser.h"

#include "platform/errors/exceptions.h"

#include <QXmlStreamReader>

namespace {

QUrl urlFrom(const QString &text)
{
    // Surrounding spaces are dropped, and a text that StrictMode rejects becomes an empty QUrl, so
    // a bad address reads like a missing one.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

bool hasReadableVersions(const PAppcastItem &item)
{
    // An item passes only if all three version texts fit: with a limit of 64, one 65-character
    // version drops the whole item.
    const qsizetype limit = PAppcastParser::maxVersionLength;
    return item.version.size() <= limit && item.shortVersionString.size() <= limit
           && item.minimumSystemVersion.size() <= limit;
}

qint64 lengthFrom(QStringView text)
{
    bool ok = false;
    // A count that is not a number or is negative reads as missing: " 1024 " gives 1024, while
    // "-5" and "abc" give -1.
    const qint64 length = text.trimmed().toLongLong(&ok);
    return ok && length >= 0 ? length : -1;
}

class FeedReader
{
public:
    explicit FeedReader(const QByteArray &feed)
        : m_xml(feed)
    {
        // Needed so namespaceUri() is resolved and isUpdate() can tell update-namespace elements
        // from plain ones, whatever prefix the feed binds.
        m_xml.setNamespaceProcessing(true);
    }

    QList<PAppcastItem> read()
    {
        if (!nextStartElement())
            fail(QStringLiteral("the document has no root element"));
        if (!isPlain(u"rss"))
            fail(QStringLiteral("the root element is not rss"));
        bool sawChannel = false;
        QList<PAppcastItem> items;
        while (nextStartElement()) {
            // Other children of rss are consumed whole, so elements nested in them are never taken
            // for channels.
            if (!isPlain(u"channel")) {
                skip();
                continue;
            }
            // Every channel is read, and the items of each are appended in document order.
            sawChannel = true;
            while (nextStartElement()) {
                if (!isPlain(u"item")) {
                    skip();
                    continue;
                }
                PAppcastItem item = readItem();
                // A dropped item leaves no trace; a feed whose items all fail still yields an
                // empty list, not an error.
                if (hasReadableVersions(item))
                    items.append(std::move(item));
            }
        }
        check();
        if (!sawChannel)
            fail(QStringLiteral("the rss element has no channel"));
        return items;
    }

private:
    // Moves to the next child start element of the current element; false at its end.
    bool nextStartElement()
    {
        // Text, comments and processing instructions between elements are passed over.
        while (!m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::DTD)
                fail(QStringLiteral("document type declarations are not accepted"));
            if (token == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("entity references are not accepted"));
            if (token == QXmlStreamReader::StartElement)
                return true;
            // An end tag here belongs to the current element, so its children are done and the
            // caller's loop ends.
            if (token == QXmlStreamReader::EndElement)
                return false;
        }
        // Input can run out without an end tag; check() turns that into a failure when the reader
        // has flagged an error.
        check();
        return false;
    }

    void skip() { readToEnd(nullptr); }

    // The text of the current element (text of nested elements included).
    QString text()
    {
        QString result;
        readToEnd(&result);
        return result.trimmed();
    }

    bool isPlain(QStringView name) const
    {
        return m_xml.namespaceUri().isEmpty() && m_xml.name() == name;
    }

    bool isUpdate(QStringView name) const
    {
        return m_xml.namespaceUri() == QLatin1String(PAppcastParser::updateNamespace) && m_xml.name() == name;
    }

    PAppcastItem readItem()
    {
        PAppcastItem item;
        QString enclosureVersion;
        QString enclosureShortVersion;
        while (nextStartElement()) {
            if (isPlain(u"title")) {
                item.title = text();
            } else if (isPlain(u"link")) {
                item.link = urlFrom(text());
            } else if (isPlain(u"pubDate")) {
                item.pubDateText = text();
                item.pubDate = QDateTime::fromString(item.pubDateText, Qt::RFC2822Date);
            } else if (isPlain(u"enclosure")) {
                // The attributes belong to the current start token, so they are read before skip()
                // moves the reader past the enclosure.
                const QXmlStreamAttributes attributes = m_xml.attributes();
                const QString ns = QLatin1String(PAppcastParser::updateNamespace);
                item.enclosureUrl = urlFrom(attributes.value(QString(), QStringLiteral("url")).toString());
                // A length that is present but unreadable gives -1, the same as an absent one.
                item.enclosureLength = attributes.hasAttribute(QString(), QStringLiteral("length"))
                    ? lengthFrom(attributes.value(QString(), QStringLiteral("length")))
                    : -1;
                item.enclosureType = attributes.value(QString(), QStringLiteral("type")).trimmed().toString();
                enclosureVersion = attributes.value(ns, QStringLiteral("version")).trimmed().toString();
                enclosureShortVersion = attributes.value(ns, QStringLiteral("shortVersionString")).trimmed().toString();
                // Lowercased so a mixed-case name still matches the running system's lowercase
                // name.
                item.operatingSystem = attributes.value(ns, QStringLiteral("os")).trimmed().toString().toLower();
                skip();
            } else if (isUpdate(u"version")) {
                item.version = text();
            } else if (isUpdate(u"shortVersionString")) {
                item.shortVersionString = text();
            } else if (isUpdate(u"minimumSystemVersion")) {
                item.minimumSystemVersion = text();
            } else if (isUpdate(u"releaseNotesLink")) {
                item.releaseNotesLink = urlFrom(text());
            } else {
                skip();
            }
        }
        // Enclosure attributes fill only what the item's own elements left empty, so the elements
        // win. With several enclosures, the last one read supplies them.
        if (item.version.isEmpty())
            item.version = enclosureVersion;
        if (item.shortVersionString.isEmpty())
            item.shortVersionString = enclosureShortVersion;
        // An item with no system named falls back to "macos".
        if (item.operatingSystem.isEmpty())
            item.operatingSystem = QStringLiteral("macos");
        return item;
    }

    // Reads up to the end of the current element; collects its text (nested elements' included) in
    // `text` when given.
    void readToEnd(QString *text)
    {
        // Starts at 1 because the current element's start tag is already read. For <a><b/>x</a>
        // the depth goes 1, 2, 1, 0, and reading stops after </a> with "x" collected.
        int depth = 1;
        while (depth > 0 && !m_xml.atEnd()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement)
                --depth;
            else if (token == QXmlStreamReader::Characters && text)
                *text += m_xml.text();
            else if (token == QXmlStreamReader::EntityReference)
                fail(QStringLiteral("entity references are not accepted"));
        }
        // A reader that stopped at atEnd() through an error leaves the loop with the depth still
        // positive; check() turns that into a failure.
        check();
    }

    void check()
    {
        if (m_xml.hasError())
            fail(m_xml.errorString());
    }

    [[noreturn]] void fail(const QString &reason)
    {
        // Every failure, whether from a structure check or from the XML reader, becomes one
        // PFormatException whose text names the line the reader stopped at.
        throw PFormatException(QStringLiteral("Appcast feed could not be read at line %1: %2")
                                   .arg(m_xml.lineNumber())
                                   .arg(reason));
    }

    QXmlStreamReader m_xml;
};

} // namespace

QList<PAppcastItem> PAppcastParser::parse(const QByteArray &feed)
{
    // A fresh reader is made for each call, so parse() keeps no state between feeds.
    return FeedReader(feed).read();
}
