/*
 * Checks the card that shows who is signed in: the text each label gets, which label carries the
 * bold primary style, and that long text does not widen the card. The data-driven rows pass an
 * optional address and an optional name to setState. They compare the labels' text, visibility and
 * plain-text format with the typography weight and colour properties. A separate case feeds very
 * long lines and checks the minimum size hint.
 */
#include "app/features/settings/ui/sections/settings_current_account_card.h"
#include "app/ui/design/typography.h"
#include "support/test_main.h"
#include "support/test_metatypes.h"

#include <QLabel>
#include <QTest>

class TestSettingsCurrentAccountCard : public QObject
{
    Q_OBJECT

private slots:
    // Without a name the address is the bold main line; with one the name is bold and the address
    // regular and secondary. A missing or blank address reads "Unknown account"; a blank name counts
    // as none.
    void showsWhoIsSignedIn_data()
    {
        // Both inputs are optional so a row can pass no value at all as well as a blank string,
        // and the two cases can be checked apart.
        QTest::addColumn<std::optional<QString>>("email");
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<QString>("accountLine");
        QTest::addColumn<QString>("nameLine");
        QTest::addColumn<QString>("accountWeight");
        QTest::addColumn<QString>("accountColor");
        // The address has spaces at both ends and the expected line has none, so the card trims it
        // before showing it.
        QTest::newRow("address only") << std::optional<QString>(QStringLiteral(" owner@example.com "))
                                      << std::optional<QString>() << "owner@example.com" << "" << "700" << "primary";
        QTest::newRow("address and name") << std::optional<QString>(QStringLiteral("owner@example.com"))
                                          << std::optional<QString>(QStringLiteral("Ana"))
                                          << "owner@example.com" << "Ana" << "400" << "secondary";
        QTest::newRow("blank name") << std::optional<QString>(QStringLiteral("owner@example.com"))
                                    << std::optional<QString>(QStringLiteral("   ")) << "owner@example.com" << ""
                                    << "700" << "primary";
        QTest::newRow("no address") << std::optional<QString>() << std::optional<QString>() << "Unknown account" << ""
                                    << "700" << "primary";
        // The name is HTML markup; it is expected back as literal text with a PlainText format, so
        // the card never renders it as rich text.
        QTest::newRow("blank address with name") << std::optional<QString>(QStringLiteral("  "))
                                                 << std::optional<QString>(QStringLiteral("<b>Ana</b>"))
                                                 << "Unknown account" << "<b>Ana</b>" << "400" << "secondary";
    }

    void showsWhoIsSignedIn()
    {
        QFETCH(std::optional<QString>, email);
        QFETCH(std::optional<QString>, name);
        QFETCH(QString, accountLine);
        QFETCH(QString, nameLine);
        QFETCH(QString, accountWeight);
        QFETCH(QString, accountColor);
        PSettingsCurrentAccountCard card;
        card.setState(email, name);
        card.resize(400, 120);
        card.show();
        auto *account = card.findChild<QLabel *>(QStringLiteral("settingsAccountEmail"));
        auto *nameLabel = card.findChild<QLabel *>(QStringLiteral("settingsAccountName"));
        QCOMPARE(account->text(), accountLine);
        // With no usable name the name label is hidden, not just emptied, so visibility is
        // compared for every row.
        QCOMPARE(nameLabel->isVisible(), !nameLine.isEmpty());
        if (!nameLine.isEmpty()) {
            QCOMPARE(nameLabel->text(), nameLine);
            QCOMPARE(nameLabel->textFormat(), Qt::PlainText);
        }
        // Weight and colour are dynamic properties read back as strings: 700 with primary when the
        // address is the main line, 400 with secondary under a name.
        QCOMPARE(account->property(PTypography::weightProperty).toString(), accountWeight);
        QCOMPARE(account->property(PTypography::colorProperty).toString(), accountColor);
        QCOMPARE(account->textFormat(), Qt::PlainText);
    }

    // Long lines are cut instead of widening the card.
    void longLinesDoNotWidenTheCard()
    {
        QWidget host;
        auto *card = new PSettingsCurrentAccountCard(&host);
        // Each line is over 200 characters; a minimum width under 200 px shows that neither label
        // asks for its full text width.
        card->setState(QString(200, QLatin1Char('a')) + QStringLiteral("@example.com"), QString(200, QLatin1Char('N')));
        QVERIFY(card->minimumSizeHint().width() < 200);
    }
};

P_TEST_MAIN(TestSettingsCurrentAccountCard)
#include "test_settings_current_account_card.moc"
