/*
 * Checks the locale delegate from PLocalization::delegate(): it accepts a locale whose language is
 * supported whatever its region, and load returns a PLocalization resolved to a supported locale.
 * It never asks for a reload, and the same object comes back on every call, built over
 * supportedLocales. A separately built delegate answers only for the locales it was given.
 */
#include "app/ui/locale/localization_delegate.h"
#include "support/test_main.h"

#include <QTest>

class TestLocalizationDelegate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void isSupported_data();
    void isSupported();
    void loadResolves_data();
    void loadResolves();
    void neverReloads();
    void oneDelegateOverSupportedLocales();
};

void TestLocalizationDelegate::isSupported_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("supported");

    // The region is ignored (en-AU, fr-CA); an unsupported language, or the empty undetermined
    // tag, is rejected.
    QTest::newRow("en-AU") << "en-AU" << true;
    QTest::newRow("fr-CA") << "fr-CA" << true;
    QTest::newRow("de") << "de" << true;
    QTest::newRow("pt-BR") << "pt-BR" << true;
    QTest::newRow("zh-CN") << "zh-CN" << false;
    QTest::newRow("ja") << "ja" << false;
    QTest::newRow("undetermined") << "" << false;
}

void TestLocalizationDelegate::isSupported()
{
    QFETCH(QString, tag);
    QFETCH(bool, supported);
    QCOMPARE(PLocalization::delegate().isSupported(PLocale::fromTag(tag)), supported);
}

void TestLocalizationDelegate::loadResolves_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("loaded");

    QTest::newRow("supported") << "sv-SE" << "sv-SE";
    QTest::newRow("other region") << "es-MX" << "es-ES";
    QTest::newRow("pt") << "pt" << "pt-PT";
    QTest::newRow("unsupported") << "ja-JP" << "en-US";
}

void TestLocalizationDelegate::loadResolves()
{
    QFETCH(QString, tag);
    QFETCH(QString, loaded);
    // load resolves the way the constructor does: es-MX gives es-ES, pt gives pt-PT, and
    // unsupported ja-JP gives en-US.
    const PLocalization localization = PLocalization::delegate().load(PLocale::fromTag(tag));
    QCOMPARE(PLocalization::localeTag(localization.locale()), loaded);
}

void TestLocalizationDelegate::neverReloads()
{
    const PLocalizationDelegate other({PLocale(u"de", u"DE")});
    // shouldReload is false even against a delegate over a different locale list.
    QVERIFY(!PLocalization::delegate().shouldReload(other));
    QVERIFY(!PLocalization::delegate().shouldReload(PLocalization::delegate()));
}

void TestLocalizationDelegate::oneDelegateOverSupportedLocales()
{
    // The same delegate is returned each time, and its list matches supportedLocales in order.
    QCOMPARE(&PLocalization::delegate(), &PLocalization::delegate());
    const PLocalization::SupportedLocales locales = PLocalization::supportedLocales();
    QCOMPARE(PLocalization::delegate().supportedLocales(), QList<PLocale>(locales.begin(), locales.end()));

    // a delegate over other locales answers for those
    const PLocalizationDelegate narrow({PLocale(u"de", u"DE")});
    // de-CH is accepted by language alone, while fr-FR is rejected because it is outside the given
    // list.
    QVERIFY(narrow.isSupported(PLocale(u"de", u"CH")));
    QVERIFY(!narrow.isSupported(PLocale(u"fr", u"FR")));
}

P_TEST_GUILESS_MAIN(TestLocalizationDelegate)
#include "test_localization_delegate.moc"
