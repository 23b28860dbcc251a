#pragma once

#include "platform/updater/appcast_item.h"

#include <QByteArray>
#include <QList>

// Reads an appcast feed: an RSS 2.0 document whose channel items carry the update fields in the
// update namespace (sparkle:version, sparkle:shortVersionString, sparkle:minimumSystemVersion,
// sparkle:releaseNotesLink, as elements of the item or, for the two versions, as attributes of its
// enclosure; the item's element wins). Elements it does not know are skipped.
//
// The document is only read: a document type declaration (and with it every entity definition)
// is refused, so nothing in the feed is expanded or fetched. An item whose version texts are longer
// than maxVersionLength is left out: no release is numbered like that, and the texts end up on screen.
class PAppcastParser
{
public:
    static constexpr const char *updateNamespace = "http://www.andymatuschak.org/xml-namespaces/sparkle";
    static constexpr qsizetype maxVersionLength = 64;

    // The channel's items in feed order. Throws PFormatException when the bytes are not a
    // well-formed RSS document with a channel, or declare a document type.
    static QList<PAppcastItem> parse(const QByteArray &feed);
};
