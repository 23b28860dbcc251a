#pragma once

#include "server_request.h"
#include "server_response.h"

#include <QJsonObject>
#include <QString>

class PDatabase;

// The page a guest's phone opens from a table's QR code: /feedback/<qr_code_token>. GET answers a small HTML form
// (restaurant name, table label, a rating of 1 to 5 stars and a comment); POST (form-encoded) stores a feedback
// row for that table, with an analysis computed by analyseComment, and answers a thank-you page. An unknown
// token answers 404, as does a post whose table (or restaurant, or owner) is deleted meanwhile; a fault of the
// database answers 500 (503 while it cannot be reached). A rating outside 1..5, a comment over 2 000 characters
// or holding control characters, or a malformed form answer 400 with a page that says why. One address may post
// at most postsPerMinute feedbacks per table within a minute (429 with a page beyond). Every value shown on a
// page is HTML-escaped.
// The address of a guest is stored only as a keyed hash (addressKey), which nobody without the key can
// reverse by trying addresses.
class PGuestPage
{
public:
    // postsPerMinute 0 turns the limit off.
    PGuestPage(const PDatabase& database, QByteArray addressKey, int postsPerMinute);

    PServerResponse handle(const PServerRequest& request) const;

    // A deterministic stand-in of the AI analysis of a comment: categories found by keywords (English, German,
    // Russian), each with a polarity from the words around it (or from the rating), a confidence and the
    // sentence as evidence. An empty comment has no analysis (an empty object).
    static QJsonObject analyseComment(const QString& comment, int rating);
    static QString escapeHtml(const QString& text);

    static constexpr int maxCommentLength = 2000;
    // Whether a comment may hold the character: line breaks and tabs yes; other control characters (C0, DEL,
    // C1), the line and paragraph separators and the bidirectional embeddings, overrides and isolates no.
    static bool isAllowedInComment(char32_t character);

private:
    const PDatabase& m_database;
    QByteArray m_addressKey;
    int m_postsPerMinute;
};
