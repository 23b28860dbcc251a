/*
 * Checks how PSettingsAsyncContent turns an AsyncValue into a display mode and which child it
 * shows for each mode. modeOf is tested as a plain function over bare values and over values that
 * carry an earlier one. showsSpinnerErrorOrContent then drives one shown widget through loading,
 * error and data, checking the visibility of the spinner, the error line and the caller's content.
 */
#include "app/features/settings/ui/sections/settings_async_content.h"
#include "platform/errors/exceptions.h"
#include "platform/widgets/spinner.h"
#include "support/test_main.h"

#include <QLabel>
#include <QTest>

class TestSettingsAsyncContent : public QObject
{
    Q_OBJECT

    using Mode = PSettingsAsyncContent::Mode;

private slots:
    // The tested rule: a bare loading gives Loading, a reload over earlier data keeps Content, and
    // any error, current or earlier and under a reload, gives Error.
    void modeOf()
    {
        const auto error = std::make_exception_ptr(PStateError(QStringLiteral("broken")));
        QCOMPARE(PSettingsAsyncContent::modeOf(AsyncValue<int>::loading()), Mode::Loading);
        QCOMPARE(PSettingsAsyncContent::modeOf(AsyncValue<int>::data(3)), Mode::Content);
        QCOMPARE(PSettingsAsyncContent::modeOf(AsyncValue<int>::error(error)), Mode::Error);
        // A reload keeps what was there.
        QCOMPARE(PSettingsAsyncContent::modeOf(AsyncValue<int>::loading().withPrevious(AsyncValue<int>::data(3))),
                 Mode::Content);
        QCOMPARE(PSettingsAsyncContent::modeOf(AsyncValue<int>::loading().withPrevious(AsyncValue<int>::error(error))),
                 Mode::Error);
        // A failed reload shows the error even with an older value.
        QCOMPARE(PSettingsAsyncContent::modeOf(AsyncValue<int>::error(error).withPrevious(AsyncValue<int>::data(3))),
                 Mode::Error);
    }

    void showsSpinnerErrorOrContent()
    {
        PSettingsAsyncContent body;
        auto *content = new QLabel(QStringLiteral("content"));
        body.setContent(content);
        body.show();
        // The spinner and error line are found by object name, so the widget must keep these exact
        // names or the lookups return null.
        auto *spinner = body.findChild<PSpinner *>(QStringLiteral("settingsSectionProgress"));
        auto *error = body.findChild<QLabel *>(QStringLiteral("settingsSectionError"));

        body.showValue(AsyncValue<int>::loading());
        QVERIFY(spinner->isVisible());
        QVERIFY(!error->isVisible());
        QVERIFY(!content->isVisible());

        // The exception's own message must never reach the label; a PStateError is shown as the
        // fallback for unknown failures.
        body.showValue(AsyncValue<int>::error(std::make_exception_ptr(PStateError(QStringLiteral("internal detail")))));
        QVERIFY(!spinner->isVisible());
        QVERIFY(error->isVisible());
        QVERIFY(!content->isVisible());
        // Never the raw failure text: the fallback of unknown failures.
        QCOMPARE(error->text(), QStringLiteral("Please try again later."));

        // Data of any value brings back the content and hides both the spinner and the error line.
        body.showValue(AsyncValue<int>::data(1));
        QVERIFY(!spinner->isVisible());
        QVERIFY(!error->isVisible());
        QVERIFY(content->isVisible());
    }
};

P_TEST_MAIN(TestSettingsAsyncContent)
#include "test_settings_async_content.moc"
