#include "app/ui/locale/locale.h"

#include <QDebug>

#include <algorithm>
#include <iterator>

namespace {

struct SubtagReplacement
{
    const char *deprecated;
    const char *preferred;
};

// Language subtags that the IANA language subtag registry marks deprecated, with their preferred
// values. Sorted by the deprecated subtag.
constexpr SubtagReplacement deprecatedLanguageSubtags[] = {
    {"aam", "aas"}, // Aramanik
    {"adp", "dz"},  // Adap
    {"aue", "ktz"}, // ǂKxʼauǁʼein
    {"ayx", "nun"}, // Ayi (China)
    {"bgm", "bcg"}, // Baga Mboteni
    {"bjd", "drl"}, // Bandjigali
    {"ccq", "rki"}, // Chaungtha
    {"cjr", "mom"}, // Chorotega
    {"cka", "cmr"}, // Khumi Awa Chin
    {"cmk", "xch"}, // Chimakum
    {"coy", "pij"}, // Coyaima
    {"cqu", "quh"}, // Chilean Quechua
    {"drh", "khk"}, // Darkhat
    {"drw", "prs"}, // Darwazi
    {"gav", "dev"}, // Gabutamon
    {"gfx", "vaj"}, // Mangetti Dune ǃXung
    {"ggn", "gvr"}, // Eastern Gurung
    {"gti", "nyc"}, // Gbati-ri
    {"guv", "duz"}, // Gey
    {"hrr", "jal"}, // Horuru
    {"ibi", "opa"}, // Ibilo
    {"ilw", "gal"}, // Talur
    {"in", "id"},   // Indonesian
    {"iw", "he"},   // Hebrew
    {"jeg", "oyb"}, // Jeng
    {"ji", "yi"},   // Yiddish
    {"jw", "jv"},   // Javanese
    {"kgc", "tdf"}, // Kasseng
    {"kgh", "kml"}, // Upper Tanudan Kalinga
    {"koj", "kwv"}, // Sara Dunjo
    {"krm", "bmf"}, // Krim
    {"ktr", "dtp"}, // Kota Marudu Tinagas
    {"kvs", "gdj"}, // Kunggara
    {"kwq", "yam"}, // Kwak
    {"kxe", "tvd"}, // Kakihum
    {"kzj", "dtp"}, // Coastal Kadazan
    {"kzt", "dtp"}, // Tambunan Dusun
    {"lii", "raq"}, // Lingkhim
    {"lmm", "rmx"}, // Lamam
    {"meg", "cir"}, // Mea
    {"mo", "ro"},   // Moldavian, Moldovan
    {"mst", "mry"}, // Cataelano Mandaya
    {"mwj", "vaj"}, // Maligo
    {"myt", "mry"}, // Sangab Mandaya
    {"nad", "xny"}, // Nijadali
    {"ncp", "kdz"}, // Ndaktup
    {"nnx", "ngv"}, // Ngong
    {"nts", "pij"}, // Natagaimas
    {"oun", "vaj"}, // ǃOǃung
    {"pcr", "adx"}, // Panang
    {"pmc", "huw"}, // Palumata
    {"pmu", "phr"}, // Mirpur Panjabi
    {"ppa", "bfy"}, // Pao
    {"ppr", "lcq"}, // Piru
    {"pry", "prt"}, // Pray 3
    {"puz", "pub"}, // Purum Naga
    {"sca", "hle"}, // Sansu
    {"skk", "oyb"}, // Sok
    {"tdu", "dtp"}, // Tempasuk Dusun
    {"thc", "tpo"}, // Tai Hang Tong
    {"thx", "oyb"}, // The
    {"tie", "ras"}, // Tingal
    {"tkk", "twm"}, // Takpa
    {"tlw", "weo"}, // South Wemale
    {"tmp", "tyj"}, // Tai Mène
    {"tne", "kak"}, // Tinoc Kallahan
    {"tnf", "prs"}, // Tangshewi
    {"tsf", "taj"}, // Southwestern Tamang
    {"uok", "ema"}, // Uokha
    {"xba", "cax"}, // Kamba (Brazil)
    {"xia", "acn"}, // Xiandao
    {"xkh", "waw"}, // Karahawyana
    {"xsj", "suj"}, // Subi
    {"ybd", "rki"}, // Yangbye
    {"yma", "lrr"}, // Yamphe
    {"ymt", "mtm"}, // Mator-Taygi-Karagas
    {"yos", "zom"}, // Yos
    {"yuu", "yug"}, // Yugh
};

// Region subtags that the registry marks deprecated, with their preferred values.
constexpr SubtagReplacement deprecatedRegionSubtags[] = {
    {"BU", "MM"}, // Burma
    {"DD", "DE"}, // German Democratic Republic
    {"FX", "FR"}, // Metropolitan France
    {"TP", "TL"}, // East Timor
    {"YD", "YE"}, // Democratic Yemen
    {"ZR", "CD"}, // Zaire
};

constexpr bool lessThan(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

template <std::size_t N>
constexpr bool isSorted(const SubtagReplacement (&table)[N])
{
    for (std::size_t i = 1; i < N; ++i) {
        if (!lessThan(table[i - 1].deprecated, table[i].deprecated))
            return false;
    }
    return true;
}

static_assert(isSorted(deprecatedLanguageSubtags), "keep the language replacements sorted: they are binary-searched");
static_assert(isSorted(deprecatedRegionSubtags), "keep the region replacements sorted: they are binary-searched");
static_assert(std::size(deprecatedLanguageSubtags) == 78);

template <std::size_t N>
QString replaceDeprecated(const SubtagReplacement (&table)[N], const QString &code)
{
    const QByteArray key = code.toLatin1();
    const auto *end = std::end(table);
    const auto *it = std::lower_bound(std::begin(table), end, key, [](const SubtagReplacement &entry, const QByteArray &k) {
        return qstrcmp(entry.deprecated, k.constData()) < 0;
    });
    if (it != end && key == it->deprecated)
        return QString::fromLatin1(it->preferred);
    return code;
}

bool isAsciiAlpha(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    });
}

bool isAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

PLocale::PLocale(QStringView languageCode, QStringView countryCode)
    : m_language(canonicalLanguageCode(languageCode))
    , m_country(canonicalCountryCode(countryCode))
{
}

PLocale PLocale::fromSubtags(QStringView languageCode, QStringView scriptCode, QStringView countryCode)
{
    PLocale locale(languageCode, countryCode);
    locale.m_script = canonicalScriptCode(scriptCode);
    return locale;
}

PLocale PLocale::fromTag(QStringView tag)
{
    QStringView language;
    QStringView script;
    QStringView country;
    const QString text = tag.trimmed().toString().replace(QLatin1Char('_'), QLatin1Char('-'));
    int index = 0;
    for (const QStringView part : QStringView(text).tokenize(u'-')) {
        if (part.isEmpty())
            continue;
        if (index++ == 0) {
            language = part;
            continue;
        }
        if (part.size() == 1)
            break; // an extension or private-use part: everything after it is not a subtag we read
        if (part.size() == 4 && isAsciiAlpha(part) && script.isEmpty() && country.isEmpty())
            script = part;
        else if (((part.size() == 2 && isAsciiAlpha(part)) || (part.size() == 3 && isAsciiDigits(part))) && country.isEmpty())
            country = part;
        // variants are ignored
    }
    return fromSubtags(language, script, country);
}

PLocale PLocale::fromQLocale(const QLocale &locale)
{
    if (locale.language() == QLocale::C || locale.language() == QLocale::AnyLanguage)
        return PLocale();
    // QLocale always names a script; keep it only where it is not the usual one of the language
    // in that territory (zh-Hant-TW keeps it, de-DE drops Latn).
    const bool usualScript = locale.script() == QLocale::AnyScript
        || QLocale(locale.language(), locale.territory()).script() == locale.script();
    const QString script = usualScript ? QString() : QLocale::scriptToCode(locale.script());
    const QString country = locale.territory() == QLocale::AnyTerritory ? QString() : QLocale::territoryToCode(locale.territory());
    return fromSubtags(QLocale::languageToCode(locale.language()), script, country);
}

QString PLocale::toLanguageTag() const
{
    QString tag = m_language.isEmpty() ? QStringLiteral("und") : m_language;
    if (!m_script.isEmpty())
        tag += QLatin1Char('-') + m_script;
    if (!m_country.isEmpty())
        tag += QLatin1Char('-') + m_country;
    return tag;
}

QLocale PLocale::toQLocale() const
{
    const QLocale::Language language = QLocale::codeToLanguage(m_language);
    if (language == QLocale::AnyLanguage)
        return QLocale::c();
    const QLocale::Script script = m_script.isEmpty() ? QLocale::AnyScript : QLocale::codeToScript(m_script);
    const QLocale::Territory territory = m_country.isEmpty() ? QLocale::AnyTerritory : QLocale::codeToTerritory(m_country);
    return QLocale(language, script, territory);
}

QString PLocale::canonicalLanguageCode(QStringView code)
{
    return replaceDeprecated(deprecatedLanguageSubtags, code.trimmed().toString().toLower());
}

QString PLocale::canonicalScriptCode(QStringView code)
{
    const QString lower = code.trimmed().toString().toLower();
    if (lower.isEmpty())
        return lower;
    return lower.left(1).toUpper() + lower.mid(1);
}

QString PLocale::canonicalCountryCode(QStringView code)
{
    return replaceDeprecated(deprecatedRegionSubtags, code.trimmed().toString().toUpper());
}

QDebug operator<<(QDebug debug, const PLocale &locale)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "PLocale(" << locale.toLanguageTag() << ')';
    return debug;
}
