#include "app/ui/design/design.h"
#include "app/ui/widgets/error_state.h"
#include "platform/backend/http_proxy_gate.h"
#include "support/test_main.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

class TestErrorState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_design.initialize(std::make_shared<ParlivoLogger>(false));
        m_design.apply(false);
    }

    void showsSettingsAndRunsAction()
    {
        int runs = 0;
        PErrorState state(QStringLiteral("Something went wrong"), QStringLiteral("<i>Network</i> unreachable"),
                          QStringLiteral("Try Again"), [&runs] { ++runs; });
        state.resize(600, 500);
        state.show();
        QVERIFY(QTest::qWaitForWindowExposed(&state));
        auto *title = state.findChild<QLabel *>(QStringLiteral("errorStateTitle"));
        auto *message = state.findChild<QLabel *>(QStringLiteral("errorStateMessage"));
        auto *button = state.findChild<QPushButton *>(QStringLiteral("errorStateAction"));
        QVERIFY(title && message && button);
        QCOMPARE(title->text(), QStringLiteral("Something went wrong"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        QCOMPARE(message->text(), QStringLiteral("<i>Network</i> unreachable"));
        QCOMPARE(message->textFormat(), Qt::PlainText);
        QCOMPARE(button->text(), QStringLiteral("Try Again"));

        // Try Again is the owner asking again: a proxy that refused the credentials is tried once more.
        const QByteArray proxy = PHttpProxyGate::keyOf("http://ana:secret@office-proxy.test:3128");
        PHttpProxyGate::process().refuse(proxy);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(runs, 1);
        QVERIFY(!PHttpProxyGate::process().isRefused(proxy));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(runs, 2);
    }

    void layoutAndStyles()
    {
        PErrorState state(QStringLiteral("Title"), QStringLiteral("Message"), QStringLiteral("Retry"), [] {});
        state.resize(600, 500);
        state.show();
        QVERIFY(QTest::qWaitForWindowExposed(&state));
        auto *icon = state.findChild<QLabel *>(QStringLiteral("errorStateIcon"));
        auto *title = state.findChild<QLabel *>(QStringLiteral("errorStateTitle"));
        auto *message = state.findChild<QLabel *>(QStringLiteral("errorStateMessage"));
        auto *button = state.findChild<QPushButton *>(QStringLiteral("errorStateAction"));
        QCOMPARE(icon->size(), QSize(56, 56));
        QCOMPARE(title->y() - (icon->y() + icon->height()), 16);
        QCOMPARE(message->y() - (title->y() + title->height()), 8);
        QCOMPARE(button->y() - (message->y() + message->height()), 20);
        // Centred horizontally and vertically.
        QCOMPARE(icon->geometry().center().x(), state.rect().center().x());
        QCOMPARE(button->geometry().center().x(), state.rect().center().x());
        const int top = icon->y();
        const int bottom = state.height() - (button->y() + button->height());
        QVERIFY(qAbs(top - bottom) <= 1);
        QCOMPARE(title->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
        // Title: title medium at weight 700; message: body medium in the secondary text colour.
        QCOMPARE(title->font().pixelSize(), 14);
        QCOMPARE(title->font().weight(), QFont::Bold);
        QCOMPARE(message->font().pixelSize(), 14);
        QCOMPARE(message->font().weight(), QFont::Normal);
        QCOMPARE(message->palette().color(QPalette::WindowText), QColor::fromRgba(0xFF6B7280));
        // The filled button.
        QCOMPARE(button->property("pRole").toString(), QStringLiteral("filled"));
        QCOMPARE(button->font().pixelSize(), 15);
    }

    void iconTakesTheThemeErrorColour()
    {
        PErrorState state(QStringLiteral("Title"), QStringLiteral("Message"), QStringLiteral("Retry"), [] {});
        state.show();
        QCOMPARE(state.iconColor(), QColor::fromRgba(0xFFEF4444));
        auto *icon = state.findChild<QLabel *>(QStringLiteral("errorStateIcon"));
        const auto iconHas = [icon](const QColor &colour) {
            const QImage image = icon->pixmap().toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    if (pixel.alpha() == 255 && pixel.rgb() == colour.rgb())
                        return true;
                }
            }
            return false;
        };
        QVERIFY(iconHas(QColor::fromRgba(0xFFEF4444)));
        m_design.apply(true);
        // Redrawn for the new theme once the styling is over.
        QCOMPARE(state.iconColor(), QColor::fromRgba(0xFFF56565));
        QTRY_VERIFY(iconHas(QColor::fromRgba(0xFFF56565)));
        QCOMPARE(state.findChild<QLabel *>(QStringLiteral("errorStateMessage"))->palette().color(QPalette::WindowText),
                 QColor::fromRgba(0xFF9A9AB0));
        m_design.apply(false);
    }

    void settersRender()
    {
        PErrorState state(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), [] {});
        int runs = 0;
        state.setTitle(QStringLiteral("New title"));
        state.setMessage(QStringLiteral("New message"));
        state.setActionLabel(QStringLiteral("Retry"));
        state.setAction([&runs] { ++runs; });
        QCOMPARE(state.findChild<QLabel *>(QStringLiteral("errorStateTitle"))->text(), QStringLiteral("New title"));
        QCOMPARE(state.findChild<QLabel *>(QStringLiteral("errorStateMessage"))->text(), QStringLiteral("New message"));
        auto *button = state.findChild<QPushButton *>(QStringLiteral("errorStateAction"));
        QCOMPARE(button->text(), QStringLiteral("Retry"));
        button->click();
        QCOMPARE(runs, 1);
    }

private:
    PDesign m_design;
};

P_TEST_MAIN(TestErrorState)
#include "test_error_state.moc"
