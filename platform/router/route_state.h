#pragma once

#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// Where the router is, as one page sees it. A location such as "/feedback/a%2Fb?id=7#top" gives
//   location         "/feedback/a%2Fb?id=7#top"  (path without a trailing "/", then query, fragment)
//   path             "/feedback/a%2Fb"            (still percent-encoded)
//   matchedLocation  the part of the path the page's own route matched: "/feedback/a%2Fb" for the
//                    page of "/feedback/:id", "/feedback" for the page of its parent route
//   fullPath         the pattern of that route: "/feedback/:id"
//   pathParameters   {"id": "a/b"}   (the path is split at "/" before decoding)
//   queryParameters  {"id": "7"}     (decoded; "+" is a space; a repeated name keeps its last value)
//   fragment         "top"           (decoded)
// A state made for the not-found page carries the reason in `error` and has no route fields.
struct PRouteState
{
    QString location;
    QUrl uri;
    QString path;
    QString matchedLocation;
    QString fullPath;
    QString pageKey;
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;
    QString fragment;
    QString error;

    // The parts of a location that need no route table: location, uri, path, query parameters
    // and fragment. An empty path is "/"; a path without a leading "/" gets one.
    static PRouteState fromLocation(const QString &location);

    // The decoded value, or nothing when the name is absent ("?id=" gives an empty value).
    std::optional<QString> pathParameter(const QString &name) const;
    std::optional<QString> queryParameter(const QString &name) const;

    bool operator==(const PRouteState &other) const = default;
};
