#include "app/features/onboarding/ui/onboarding_name_step.h"
#include "app/features/qr_codes/ui/table_dialogs.h"
#include "app/features/restaurant/ui/restaurant_name_dialog.h"
#include "app/ui/widgets/length_counter.h"

#include "support/build_paths.h"
#include "support/find_required.h"
#include "support/test_container.h"
#include "support/test_main.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using PNameFieldFactory = std::function<std::unique_ptr<QWidget>(ProviderContainer &)>;

PRestaurantNameDialog::Setup restaurantNameSetup()
{
    const auto text = [](const QObject *) { return u"Restaurant name"_s; };
    PRestaurantNameDialog::Setup setup;
    setup.dialogName = u"restaurantNameDialog"_s;
    setup.fieldName = u"restaurantNameField"_s;
    setup.title = text;
    setup.label = text;
    setup.confirm = text;
    setup.blankName = text;
    setup.confirmRole = u"filled"_s;
    setup.initialName = u"Bistro Rosa"_s;
    return setup;
}

} // namespace

Q_DECLARE_METATYPE(PNameFieldFactory)

// Every field that writes a table label or a restaurant name takes at most the 200 characters the
// backend keeps, and shows the count against that limit while the owner types, before saving.
class TestNameFields : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { PTestContainer::design()->apply(false); }

    void takeAtMostTheBackendsLimit_data()
    {
        QTest::addColumn<PNameFieldFactory>("make");
        QTest::addColumn<QString>("fieldName");
        QTest::newRow("add table") << PNameFieldFactory([](ProviderContainer &container) -> std::unique_ptr<QWidget> {
            return std::make_unique<PTableDialog>(container, PTableDialog::Kind::add, u"Table 1"_s);
        }) << u"tableDialogField"_s;
        QTest::newRow("rename table") << PNameFieldFactory([](ProviderContainer &container) -> std::unique_ptr<QWidget> {
            return std::make_unique<PTableDialog>(container, PTableDialog::Kind::rename, u"Patio"_s);
        }) << u"tableDialogField"_s;
        // The settings page and the add-restaurant flow both ask with this dialog.
        QTest::newRow("restaurant name") << PNameFieldFactory([](ProviderContainer &) -> std::unique_ptr<QWidget> {
            return std::make_unique<PRestaurantNameDialog>(restaurantNameSetup(), nullptr);
        }) << u"restaurantNameField"_s;
        QTest::newRow("onboarding") << PNameFieldFactory([](ProviderContainer &) -> std::unique_ptr<QWidget> {
            return std::make_unique<OnboardingNameStep>();
        }) << u"onboardingNameField"_s;
    }

    void takeAtMostTheBackendsLimit()
    {
        QFETCH(PNameFieldFactory, make);
        QFETCH(QString, fieldName);
        PTestContainer app;
        const std::unique_ptr<QWidget> screen = make(app);
        screen->show();
        P_FIND(field, QLineEdit, screen.get(), fieldName);
        P_FIND(counter, QLabel, screen.get(), fieldName + u"Counter"_s);
        QVERIFY(counter->isVisible());
        QCOMPARE(counter->text(), u"%1/200"_s.arg(field->text().size()));

        // Pasted, then typed past the limit.
        field->selectAll();
        field->insert(QString(250, u'x'));
        QTest::keyClicks(field, u"yz"_s);
        QCOMPARE(field->text(), QString(PLengthCounter::maxNameLength, u'x'));
        QCOMPARE(counter->text(), u"200/200"_s);

        field->setText(u"Terrace 7"_s);
        QCOMPARE(counter->text(), u"9/200"_s);

        // For the eye: <build>/screenshots/name_fields/<row>.png.
        QDir out(PBuildPaths::buildDirectory() + u"/screenshots/name_fields"_s);
        QVERIFY(out.mkpath(u"."_s));
        QVERIFY(screen->grab().save(out.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".png"_s)));
    }
};

P_TEST_MAIN(TestNameFields)
#include "test_name_fields.moc"
