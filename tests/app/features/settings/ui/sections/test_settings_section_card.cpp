/*
 * Checks that a PSettingsSectionCard shows its title and optional subtitle as plain text, hides
 * the subtitle label while there is no subtitle, and lays its content out below the title. The
 * card takes ownership of each content widget it is given and deletes the old one when the content
 * is replaced. The labels are found by object name, so renaming them breaks these checks.
 */
#include "app/features/settings/ui/sections/settings_section_card.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPointer>
#include <QTest>

class TestSettingsSectionCard : public QObject
{
    Q_OBJECT

private slots:
    void showsTitleAndOptionalSubtitle()
    {
        PSettingsSectionCard card;
        card.setTitle(QStringLiteral("Notifications"));
        // The card is shown first because isVisible() is only true for a widget whose window is
        // shown, and the hidden-subtitle checks rely on it.
        card.show();
        auto *title = card.findChild<QLabel *>(QStringLiteral("settingsSectionCardTitle"));
        auto *subtitle = card.findChild<QLabel *>(QStringLiteral("settingsSectionCardSubtitle"));
        QCOMPARE(title->text(), QStringLiteral("Notifications"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QVERIFY(!subtitle->isVisible());
        QCOMPARE(card.subtitle(), std::nullopt);

        // Markup in the subtitle must appear literally, since the label's format stays PlainText.
        card.setSubtitle(QStringLiteral("<b>Every</b> restaurant"));
        QVERIFY(subtitle->isVisible());
        QCOMPARE(subtitle->text(), QStringLiteral("<b>Every</b> restaurant"));
        QCOMPARE(subtitle->textFormat(), Qt::PlainText);

        card.setSubtitle(std::nullopt);
        QVERIFY(!subtitle->isVisible());
    }

    // The content sits below the title; a new content replaces (and deletes) the old one.
    void replacesTheContent()
    {
        PSettingsSectionCard card;
        card.setTitle(QStringLiteral("Title"));
        card.resize(400, 300);
        auto *first = new QLabel(QStringLiteral("first"));
        card.setContent(first);
        card.show();
        // Waits for the window to be exposed so the layout has placed the title and the content
        // before their geometry is compared.
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QCOMPARE(card.content(), first);
        QCOMPARE(first->parentWidget(), &card);
        // The gap is the content's top minus the title's bottom minus one, since QRect::bottom()
        // is top + height - 1; for example, a title at 22 with height 20 has bottom 41, so content
        // at 58 gives 16.
        auto *title = card.findChild<QLabel *>(QStringLiteral("settingsSectionCardTitle"));
        // 16 pixels between the title and the content, 22 pixels of padding.
        QCOMPARE(first->geometry().top() - title->geometry().bottom() - 1, 16);
        QCOMPARE(title->geometry().left(), PSettingsSectionCard::padding);
        QCOMPARE(title->geometry().top(), PSettingsSectionCard::padding);

        // A QPointer becomes null when its QLabel is deleted, so the check after the replacement
        // proves deletion without touching freed memory.
        QPointer<QLabel> old(first);
        auto *second = new QLabel(QStringLiteral("second"));
        card.setContent(second);
        QVERIFY(old.isNull());
        QCOMPARE(card.content(), second);

        // Setting the same content again keeps it.
        card.setContent(second);
        QCOMPARE(card.content(), second);
        // Passing nullptr clears the content.
        card.setContent(nullptr);
        QCOMPARE(card.content(), nullptr);
    }
};

P_TEST_MAIN(TestSettingsSectionCard)
#include "test_settings_section_card.moc"
