#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

// One release announced by an appcast feed (an RSS 2.0 item with the update fields).
// Fields the feed leaves out stay empty (texts, URLs, dates) or -1 (the length).
struct PAppcastItem
{
    QString title;
    QString pubDateText;  // as written in the feed
    QDateTime pubDate;    // parsed from pubDateText (RFC 2822); invalid when it could not be read
    QUrl link;            // the release's web page
    QUrl enclosureUrl;    // the download
    qint64 enclosureLength = -1;
    QString enclosureType;
    // The system the download is for (the enclosure's sparkle:os): "macos" when the feed names none.
    QString operatingSystem;
    QString version;            // the build version the update check compares with the running build
    QString shortVersionString; // the version shown to people ("1.4.0")
    QString minimumSystemVersion;
    QUrl releaseNotesLink;

    // shortVersionString, else version.
    QString displayVersion() const;
    // Where the owner can get this release: the item's web page, else the download; only http and
    // https addresses qualify. Empty when there is none.
    QUrl downloadPage() const;

    // Whether an address from the feed may be opened in the browser: http or https with a host.
    static bool isOpenableUrl(const QUrl &url);

    friend bool operator==(const PAppcastItem &a, const PAppcastItem &b) = default;
};
