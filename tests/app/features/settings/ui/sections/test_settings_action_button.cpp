#include "app/features/settings/ui/sections/settings_action_button.h"
#include "support/test_main.h"

#include <QPixmap>
#include <QTest>
#include <QVBoxLayout>

class TestSettingsActionButton : public QObject
{
    Q_OBJECT

private slots:
    // Too narrow for its label, the button cuts it with an ellipsis and keeps the whole label as
    // the tool tip; given room again, it shows the whole label.
    void cutsItsLabelOnlyWhenTooNarrow()
    {
        const QString label = QStringLiteral("Cambiar dirección de correo electrónico");
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new PSettingsActionButton(&window);
        QPixmap icon(18, 18);
        icon.fill(Qt::blue);
        button->setIcon(QIcon(icon));
        button->setIconSize(QSize(18, 18));
        button->setFullText(label);
        layout->addWidget(button);
        QCOMPARE(button->text(), label);

        window.resize(140, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(button->text().endsWith(QChar(0x2026)));
        QVERIFY(label.startsWith(button->text().chopped(1)));
        QCOMPARE(button->toolTip(), label);
        QCOMPARE(button->fullText(), label);
        QCOMPARE(button->accessibleName(), label);
        QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) + 22 <= button->width());

        window.resize(600, 80);
        QTRY_COMPARE(button->text(), label);
        QVERIFY(button->toolTip().isEmpty());
    }

    // The layout learns the width of the whole label, but may give the button much less.
    void asksForTheWholeLabelButCanShrink()
    {
        PSettingsActionButton button;
        button.setFullText(QStringLiteral("Изменить адрес электронной почты"));
        const int labelWidth = button.fontMetrics().horizontalAdvance(button.fullText());
        QVERIFY(button.sizeHint().width() >= labelWidth);
        QVERIFY(button.minimumSizeHint().width() < labelWidth / 2);
    }
};

P_TEST_MAIN(TestSettingsActionButton)
#include "test_settings_action_button.moc"
