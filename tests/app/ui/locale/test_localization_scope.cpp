/*
 * Tests the process-wide localization scope. With no scope, a widget gets US English. setLocale
 * resolves a requested locale to a supported one, makes it current and sets the QLocale default.
 * It also sends a language change that makes open widgets render their text again. clear returns
 * to US English. init clears the scope before every test, so no test inherits another's locale.
 * cleanupTestCase puts back the QLocale default that initTestCase saved. SaveLabel counts the
 * language changes it receives, and ClosingWindow deletes another widget while those events are
 * still being delivered.
 */
#include "app/ui/locale/localization_scope.h"

#include "app/ui/locale/general_strings.h"
#include "app/ui/locale/localization_extension.h"
#include "support/test_main.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QEvent>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// A screen part that renders its text from the current localization, as every screen does.
class SaveLabel : public QLabel
{
public:
    // Renders at construction, so the label shows the current text before any language change
    // arrives.
    explicit SaveLabel(QWidget *parent = nullptr)
        : QLabel(parent)
    {
        render();
    }

    // Counts the LanguageChange events received; the tests compare it to check that one locale
    // change reaches each widget exactly once, or not at all when nothing changed.
    int languageChanges = 0;

protected:
    void changeEvent(QEvent *event) override
    {
        // Only a language change triggers a new render; every event, this one included, still
        // reaches QLabel below.
        if (event->type() == QEvent::LanguageChange) {
            ++languageChanges;
            render();
        }
        QLabel::changeEvent(event);
    }

private:
    // Passes this widget to the table, so the text follows the localization the widget resolves to
    // at the moment of rendering.
    void render() { setText(PGeneralStrings::tr(PGeneralStrings::save, this)); }
};

// Closes another window while it handles the language change.
class ClosingWindow : public QWidget
{
public:
    // A QPointer becomes null once its widget is deleted, so the deletion below runs at most once
    // and the test can observe it.
    QPointer<QWidget> victim;

protected:
    void changeEvent(QEvent *event) override
    {
        // Deletes a window while language changes are still being delivered, to check that
        // delivery copes with a receiver disappearing part way through.
        if (event->type() == QEvent::LanguageChange && victim)
            delete victim.data();
        QWidget::changeEvent(event);
    }
};

} // namespace

class TestLocalizationScope : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void noScopeGivesUsEnglish();
    void setLocaleResolvesAndProvides_data();
    void setLocaleResolvesAndProvides();
    void setLocaleSetsQLocaleDefault();
    void openScreensRenderAgain();
    void childWindowsGetTheEventOnce();
    void unchangedLocaleSendsNothing();
    void windowClosedDuringRetranslation();
    void clearReturnsToUsEnglish();
    void qtStandardTextsFollowTheLanguage_data();
    void qtStandardTextsFollowTheLanguage();

private:
    // setLocale replaces the process-wide QLocale default, so the default in place before the
    // first test is kept here to be restored at the end.
    QLocale m_initialDefault;
};

void TestLocalizationScope::initTestCase()
{
    m_initialDefault = QLocale();
}

void TestLocalizationScope::init()
{
    // Without this, a locale set by one test would still be current in the next test.
    PLocalizationScope::clear();
}

void TestLocalizationScope::cleanupTestCase()
{
    PLocalizationScope::clear();
    // Restores the default explicitly, so the QLocale default is not left in a test's language for
    // code that runs later in the process.
    QLocale::setDefault(m_initialDefault);
}

void TestLocalizationScope::noScopeGivesUsEnglish()
{
    QVERIFY(!PLocalizationScope::current());
    QWidget screen;
    QCOMPARE(PLocalizationExtension::locale(&screen), PLocale(u"en", u"US"));
    QCOMPARE(PGeneralStrings::tr(PGeneralStrings::cancel, &screen), u"Cancel"_s);
}

void TestLocalizationScope::setLocaleResolvesAndProvides_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("resolved");
    QTest::addColumn<QString>("cancel");

    // fr-CA has no table of its own and resolves to fr-FR, a bare "sv" gains its region, and an
    // unsupported ja-JP falls back to en-US.
    QTest::newRow("fr-FR") << "fr-FR" << "fr-FR" << "Annuler";
    QTest::newRow("fr-CA") << "fr-CA" << "fr-FR" << "Annuler";
    QTest::newRow("pt-BR") << "pt-BR" << "pt-BR" << "Cancelar";
    QTest::newRow("sv") << "sv" << "sv-SE" << "Avbryt";
    QTest::newRow("unsupported") << "ja-JP" << "en-US" << "Cancel";
}

void TestLocalizationScope::setLocaleResolvesAndProvides()
{
    QFETCH(QString, tag);
    QFETCH(QString, resolved);
    QFETCH(QString, cancel);

    // The returned locale is the resolved one, not the one asked for: fr-CA gives back fr-FR.
    const PLocale locale = PLocalizationScope::setLocale(PLocale::fromTag(tag));
    QCOMPARE(PLocalization::localeTag(locale), resolved);
    QVERIFY(PLocalizationScope::current());
    QCOMPARE(PLocalizationScope::current()->locale(), locale);

    QWidget screen;
    // A freshly made widget sees the scope's locale through both lookups.
    QCOMPARE(PLocalization::of(&screen).locale(), locale);
    QCOMPARE(PLocalizationExtension::locale(&screen), locale);
    QCOMPARE(PGeneralStrings::tr(PGeneralStrings::cancel, &screen), cancel);
}

void TestLocalizationScope::setLocaleSetsQLocaleDefault()
{
    PLocalizationScope::setLocale(PLocale(u"de", u"AT"));
    // de-AT resolves to de_DE and the QLocale default follows it, so 1234.5 formats with German
    // separators as "1.234,5".
    QCOMPARE(QLocale().name(), u"de_DE"_s);
    QCOMPARE(QLocale().toString(1234.5, 'f', 1), u"1.234,5"_s);

    PLocalizationScope::setLocale(PLocale(u"pt", u"BR"));
    QCOMPARE(QLocale().name(), u"pt_BR"_s);
}

void TestLocalizationScope::openScreensRenderAgain()
{
    QWidget window;
    // Builds a shown window with the label two levels down, so the event must reach widgets nested
    // inside other widgets.
    auto *layout = new QVBoxLayout(&window);
    auto *nested = new QWidget(&window);
    layout->addWidget(nested);
    auto *label = new SaveLabel(nested);
    nested->setLayout(new QVBoxLayout);
    nested->layout()->addWidget(label);
    window.show();

    // On the stack and never shown, yet it must be retranslated too.
    SaveLabel separateWindow; // a second top-level widget, hidden
    QCOMPARE(label->text(), u"Save"_s);
    QCOMPARE(separateWindow.text(), u"Save"_s);

    PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
    // One change gives exactly one event per label, whether shown or hidden.
    QCOMPARE(label->languageChanges, 1);
    QCOMPARE(separateWindow.languageChanges, 1);
    QCOMPARE(label->text(), u"Speichern"_s);
    QCOMPARE(separateWindow.text(), u"Speichern"_s);

    // A second change is counted separately, which takes the label's count to two.
    PLocalizationScope::setLocale(PLocale(u"ru", u"RU"));
    QCOMPARE(label->languageChanges, 2);
    QCOMPARE(label->text(), u"Сохранить"_s);
}

void TestLocalizationScope::childWindowsGetTheEventOnce()
{
    QWidget window;
    // The dialog has a parent but is a window of its own, so it could be reached both as a window
    // and as a child; the count must still be one.
    auto *dialog = new QDialog(&window);
    auto *dialogLabel = new SaveLabel(dialog);
    dialog->open();
    QVERIFY(dialog->isWindow());

    PLocalizationScope::setLocale(PLocale(u"nl", u"NL"));
    QCOMPARE(dialogLabel->languageChanges, 1);
    QCOMPARE(dialogLabel->text(), u"Opslaan"_s);
}

void TestLocalizationScope::unchangedLocaleSendsNothing()
{
    SaveLabel screen;
    // en-US is what applies with no scope, so the resolved locale does not change and no event is
    // sent.
    PLocalizationScope::setLocale(PLocale(u"en", u"US")); // the same as no scope
    QCOMPARE(screen.languageChanges, 0);

    PLocalizationScope::setLocale(PLocale(u"fr", u"FR"));
    QCOMPARE(screen.languageChanges, 1);
    // fr-CA resolves to the fr-FR that is already current, so the count stays at one.
    PLocalizationScope::setLocale(PLocale(u"fr", u"CA")); // resolves to fr-FR again
    QCOMPARE(screen.languageChanges, 1);
    // en-GB resolves differently from fr-FR, which gives one more event.
    PLocalizationScope::setLocale(PLocale(u"en", u"GB"));
    QCOMPARE(screen.languageChanges, 2);
}

void TestLocalizationScope::windowClosedDuringRetranslation()
{
    // Both are heap-allocated top-level widgets, so the closer can delete the victim during
    // delivery.
    auto *closer = new ClosingWindow;
    auto *victim = new SaveLabel;
    closer->victim = victim;
    SaveLabel survivor;

    PLocalizationScope::setLocale(PLocale(u"it", u"IT"));
    // The victim is gone, and the widget after it still received its translation.
    QVERIFY(!closer->victim);
    QCOMPARE(survivor.text(), u"Salva"_s);
    // The closer has no parent, so the test deletes it itself.
    delete closer;
}

void TestLocalizationScope::clearReturnsToUsEnglish()
{
    PLocalizationScope::setLocale(PLocale(u"es", u"ES"));
    PLocalizationScope::clear();
    QVERIFY(!PLocalizationScope::current());
    // of accepts a null widget and, after clear, reports US English.
    QCOMPARE(PLocalization::of(nullptr).locale(), PLocale(u"en", u"US"));
}

void TestLocalizationScope::qtStandardTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("close");
    QTest::addColumn<QString>("cancel");

    QTest::newRow("de-DE") << "de-DE" << u"Schließen"_s << "Abbrechen";
    QTest::newRow("fr-FR") << "fr-FR" << "Fermer" << "Annuler";
    QTest::newRow("en-GB") << "en-GB" << "Close" << "Cancel";
    // Qt has no European Portuguese texts: its English stays, not the Brazilian ones.
    QTest::newRow("pt-PT") << "pt-PT" << "Close" << "Cancel";
}

// The buttons of Qt's standard boxes read in the interface language, and change with it.
void TestLocalizationScope::qtStandardTextsFollowTheLanguage()
{
    QFETCH(QString, tag);
    QFETCH(QString, close);
    QFETCH(QString, cancel);

    QWidget window;
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close | QDialogButtonBox::Cancel, &window);
    const auto text = [buttons](QDialogButtonBox::StandardButton which) {
        // Removes the '&' mnemonic markers, so the comparisons do not depend on where a
        // translation puts its accelerator key.
        return buttons->button(which)->text().remove(u'&');
    };
    // Before any scope, Qt's buttons use their built-in English.
    QCOMPARE(text(QDialogButtonBox::Close), u"Close"_s);

    // Switching to German first means the English rows below check that the texts switch back, not
    // merely that they never changed.
    PLocalizationScope::setLocale(PLocale(u"de", u"DE"));
    QCOMPARE(text(QDialogButtonBox::Close), u"Schließen"_s);
    QCOMPARE(text(QDialogButtonBox::Cancel), u"Abbrechen"_s);

    PLocalizationScope::setLocale(PLocale::fromTag(tag));
    QCOMPARE(text(QDialogButtonBox::Close), close);
    QCOMPARE(text(QDialogButtonBox::Cancel), cancel);
    // A box made now reads the same.
    QDialogButtonBox later(QDialogButtonBox::Cancel);
    // A box built after the change, with no language change of its own, reads the same text.
    QCOMPARE(later.button(QDialogButtonBox::Cancel)->text().remove(u'&'), cancel);

    PLocalizationScope::clear();
    // After clear, Qt's own translation context answers in English again.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), u"Cancel"_s);
}

P_TEST_MAIN(TestLocalizationScope)
#include "test_localization_scope.moc"
