#include "platform/plugins/pdf_join.h"

#include "platform/errors/exceptions.h"

#include <QRegularExpression>
#include <QString>

#include <map>
#include <functional>

namespace {

[[noreturn]] void unreadable()
{
    throw PStateError(QStringLiteral("A PDF part could not be read."));
}

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

struct JoinPart
{
    QByteArray bytes;
    std::map<int, qsizetype> offsets; // object number → offset of its "n 0 obj"
    std::map<qsizetype, int> byOffset;
    qsizetype xref = 0;
    int size = 0; // object numbers are below it
    int root = 0;
    int info = 0;
    int pages = 0;
    QList<int> kids;
};

int referenceIn(const QByteArray &dictionary, const char *key)
{
    const QRegularExpression pattern(QStringLiteral("/%1\\s+(\\d+)\\s+0\\s+R").arg(QLatin1String(key)));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(dictionary));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// What follows "n 0 obj" of the object, up to the next object or the cross-reference table
// ("endobj" included).
QByteArray bodyOf(const JoinPart &part, int number)
{
    const auto found = part.offsets.find(number);
    if (found == part.offsets.end())
        unreadable();
    const qsizetype start = found->second;
    auto next = part.byOffset.upper_bound(start);
    const qsizetype end = next == part.byOffset.end() ? part.xref : next->first;
    const QByteArray header = QByteArray::number(number) + " 0 obj";
    if (end <= start || part.bytes.mid(start, header.size()) != header)
        unreadable();
    return part.bytes.mid(start + header.size(), end - start - header.size());
}

JoinPart parse(const QByteArray &bytes)
{
    JoinPart part;
    part.bytes = bytes;
    const qsizetype startxref = bytes.lastIndexOf("startxref");
    if (startxref < 0)
        unreadable();
    bool ok = false;
    part.xref = bytes.mid(startxref + 9, 24).trimmed().split('\n').first().trimmed().toLongLong(&ok);
    if (!ok || part.xref <= 0 || part.xref >= startxref || !bytes.mid(part.xref).startsWith("xref"))
        unreadable();

    // Subsections of "first count" followed by count entries "offset generation n|f".
    const qsizetype trailer = bytes.indexOf("trailer", part.xref);
    if (trailer < 0)
        unreadable();
    QList<QByteArray> tokens;
    for (qsizetype i = part.xref + 4; i < trailer;) {
        while (i < trailer && isSpace(bytes.at(i)))
            ++i;
        qsizetype end = i;
        while (end < trailer && !isSpace(bytes.at(end)))
            ++end;
        if (end > i)
            tokens.append(bytes.mid(i, end - i));
        i = end;
    }
    for (qsizetype i = 0; i + 1 < tokens.size();) {
        const int first = tokens.at(i).toInt();
        const int count = tokens.at(i + 1).toInt();
        i += 2;
        for (int entry = 0; entry < count; ++entry, i += 3) {
            if (i + 2 >= tokens.size())
                unreadable();
            if (tokens.at(i + 2) == "n") {
                const qsizetype offset = tokens.at(i).toLongLong();
                if (offset <= 0 || offset >= part.xref)
                    unreadable();
                part.offsets[first + entry] = offset;
                part.byOffset[offset] = first + entry;
            }
        }
    }

    const QByteArray trailerDictionary = bytes.mid(trailer, startxref - trailer);
    const QRegularExpressionMatch size =
        QRegularExpression(QStringLiteral("/Size\\s+(\\d+)")).match(QString::fromLatin1(trailerDictionary));
    part.size = size.hasMatch() ? size.captured(1).toInt() : 0;
    part.root = referenceIn(trailerDictionary, "Root");
    part.info = referenceIn(trailerDictionary, "Info");
    if (part.size <= 0 || part.root <= 0)
        unreadable();
    for (const auto &[number, offset] : part.offsets) {
        if (number >= part.size)
            unreadable();
    }
    part.pages = referenceIn(bodyOf(part, part.root), "Pages");
    if (part.pages <= 0)
        unreadable();
    const QString pages = QString::fromLatin1(bodyOf(part, part.pages));
    const QRegularExpressionMatch kids = QRegularExpression(QStringLiteral("/Kids\\s*\\[([^\\]]*)\\]")).match(pages);
    if (!kids.hasMatch())
        unreadable();
    QRegularExpressionMatchIterator references =
        QRegularExpression(QStringLiteral("(\\d+)\\s+0\\s+R")).globalMatch(kids.captured(1));
    while (references.hasNext())
        part.kids.append(references.next().captured(1).toInt());
    return part;
}

// The object's body with every reference "n 0 R" outside its stream data renumbered.
QByteArray renumbered(const QByteArray &body, const std::function<int(int)> &number)
{
    // The stream keyword ends the dictionary; the data after it is copied as it is.
    qsizetype dictionaryEnd = body.size();
    for (qsizetype at = body.indexOf("stream"); at >= 0; at = body.indexOf("stream", at + 6)) {
        const bool keyword = (at + 6 < body.size() && (body.at(at + 6) == '\n' || body.at(at + 6) == '\r'))
            && (at == 0 || body.at(at - 1) != 'd');
        if (keyword) {
            dictionaryEnd = at;
            break;
        }
    }
    static const QRegularExpression reference(QStringLiteral("(?<![\\w.])(\\d+)(\\s+)0(\\s+)R(?!\\w)"));
    const QString dictionary = QString::fromLatin1(body.left(dictionaryEnd));
    QString result;
    result.reserve(dictionary.size() + 16);
    qsizetype copied = 0;
    QRegularExpressionMatchIterator matches = reference.globalMatch(dictionary);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        result += QStringView(dictionary).mid(copied, match.capturedStart() - copied);
        result += QString::number(number(match.captured(1).toInt())) + match.captured(2) + QLatin1Char('0')
            + match.captured(3) + QLatin1Char('R');
        copied = match.capturedEnd();
    }
    result += QStringView(dictionary).mid(copied);
    return result.toLatin1() + body.mid(dictionaryEnd);
}

} // namespace

namespace PPdfJoin {

QByteArray join(const QList<QByteArray> &parts)
{
    if (parts.isEmpty())
        return {};
    if (parts.size() == 1)
        return parts.first();

    QList<JoinPart> parsed;
    qsizetype total = 0;
    for (const QByteArray &bytes : parts) {
        parsed.append(parse(bytes));
        total += bytes.size();
    }

    // New numbers: 1 the document information, 2 the catalogue, 3 the page tree, then the objects of
    // each part in turn; each part's own catalogue, page tree and information are left out.
    constexpr int kInfo = 1;
    constexpr int kCatalog = 2;
    constexpr int kPages = 3;
    QList<int> bases;
    int next = kPages;
    for (const JoinPart &part : parsed) {
        bases.append(next);
        next += part.size;
    }
    const auto numbering = [&](int index) {
        return [&parsed, &bases, index](int old) { return old == parsed.at(index).pages ? kPages : bases.at(index) + old; };
    };

    const JoinPart &first = parsed.first();
    QByteArray out;
    out.reserve(total + 4096);
    out += first.bytes.left(first.byOffset.begin()->first);
    std::map<int, qsizetype> written;
    const auto write = [&](int number, const QByteArray &body) {
        written[number] = out.size();
        out += QByteArray::number(number);
        out += " 0 obj";
        out += body;
    };

    if (first.info > 0)
        write(kInfo, renumbered(bodyOf(first, first.info), numbering(0)));
    write(kCatalog, renumbered(bodyOf(first, first.root), numbering(0)));
    QByteArray kids;
    int pageCount = 0;
    for (int index = 0; index < parsed.size(); ++index) {
        for (const int kid : parsed.at(index).kids) {
            kids += QByteArray::number(bases.at(index) + kid) + " 0 R\n";
            ++pageCount;
        }
    }
    QString pages = QString::fromLatin1(renumbered(bodyOf(first, first.pages), numbering(0)));
    pages.replace(QRegularExpression(QStringLiteral("/Kids\\s*\\[[^\\]]*\\]")),
                  QStringLiteral("/Kids [\n%1]").arg(QString::fromLatin1(kids)));
    pages.replace(QRegularExpression(QStringLiteral("/Count\\s+\\d+")), QStringLiteral("/Count %1").arg(pageCount));
    write(kPages, pages.toLatin1());

    for (int index = 0; index < parsed.size(); ++index) {
        const JoinPart &part = parsed.at(index);
        const auto number = numbering(index);
        for (const auto &[old, offset] : part.offsets) {
            if (old == part.root || old == part.pages || old == part.info)
                continue;
            write(number(old), renumbered(bodyOf(part, old), number));
        }
    }

    const int size = written.rbegin()->first + 1;
    const qsizetype xref = out.size();
    out += "xref\n0 " + QByteArray::number(size) + "\n";
    out += "0000000000 65535 f \n";
    for (int number = 1; number < size; ++number) {
        const auto found = written.find(number);
        if (found == written.end())
            out += "0000000000 65535 f \n";
        else
            out += QByteArray::number(found->second).rightJustified(10, '0') + " 00000 n \n";
    }
    out += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n";
    if (first.info > 0)
        out += "/Info 1 0 R\n";
    out += "/Root 2 0 R\n>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

} // namespace PPdfJoin
