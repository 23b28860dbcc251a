#include "app/ui/widgets/keyboard_dismiss_scope.h"
#include "support/test_main.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

class TestKeyboardDismissScope : public QObject
{
    Q_OBJECT

private:
    struct Page
    {
        QWidget window;
        QLineEdit *field = nullptr;
        QLineEdit *other = nullptr;
        QLabel *background = nullptr;
        QScrollArea *scroll = nullptr;
        QLineEdit *outsideField = nullptr;

        Page()
        {
            auto *content = new QWidget;
            auto *layout = new QVBoxLayout(content);
            field = new QLineEdit;
            other = new QLineEdit;
            background = new QLabel(QStringLiteral("Some text"));
            background->setMinimumHeight(60);
            scroll = new QScrollArea;
            auto *tall = new QWidget;
            tall->setMinimumHeight(2000);
            scroll->setWidget(tall);
            layout->addWidget(field);
            layout->addWidget(other);
            layout->addWidget(background);
            layout->addWidget(scroll);
            auto *outer = new QVBoxLayout(&window);
            outer->addWidget(new PKeyboardDismissScope(content));
            outsideField = new QLineEdit;
            outer->addWidget(outsideField);
            window.resize(400, 500);
        }

        bool activate()
        {
            window.show();
            window.activateWindow();
            return QTest::qWaitForWindowActive(&window);
        }
    };

private slots:
    void clickOutsideFieldRemovesFocus()
    {
        Page page;
        QVERIFY(page.activate());
        page.field->setFocus();
        QVERIFY(page.field->hasFocus());
        QTest::mouseClick(page.background, Qt::LeftButton);
        QVERIFY(!page.field->hasFocus());
    }

    void clickInsideFieldKeepsFocus()
    {
        Page page;
        QVERIFY(page.activate());
        page.field->setFocus();
        QTest::mouseClick(page.field, Qt::LeftButton);
        QVERIFY(page.field->hasFocus());
    }

    void clickOnAnotherFieldMovesFocus()
    {
        Page page;
        QVERIFY(page.activate());
        page.field->setFocus();
        QTest::mouseClick(page.other, Qt::LeftButton);
        QVERIFY(page.other->hasFocus());
    }

    void touchPadScrollRemovesFocusButWheelDoesNot()
    {
        Page page;
        QVERIFY(page.activate());
        QWidget *viewport = page.scroll->viewport();
        const QPointF at(10, 10);
        page.field->setFocus();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        QVERIFY(page.field->hasFocus());
        QWheelEvent drag(at, viewport->mapToGlobal(at), QPoint(0, -8), QPoint(0, -8), Qt::NoButton, Qt::NoModifier,
                         Qt::ScrollBegin, false);
        QApplication::sendEvent(viewport, &drag);
        QVERIFY(!page.field->hasFocus());
    }

    void clicksOutsideTheScopeAreLeftAlone()
    {
        Page page;
        QVERIFY(page.activate());
        page.outsideField->setFocus();
        QTest::mouseClick(page.background, Qt::LeftButton);
        // The focused field is not inside the scope.
        QVERIFY(page.outsideField->hasFocus());
    }

    void textInputKinds()
    {
        QLineEdit line;
        QVERIFY(PKeyboardDismissScope::isTextInput(&line));
        line.setReadOnly(true);
        QVERIFY(!PKeyboardDismissScope::isTextInput(&line));
        QPushButton button;
        QVERIFY(!PKeyboardDismissScope::isTextInput(&button));
        QVERIFY(!PKeyboardDismissScope::isTextInput(nullptr));
    }
};

P_TEST_MAIN(TestKeyboardDismissScope)
#include "test_keyboard_dismiss_scope.moc"
