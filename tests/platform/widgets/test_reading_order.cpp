#include "platform/widgets/reading_order.h"
#include "support/test_main.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

QPushButton *button(const QString &name, QWidget *parent = nullptr)
{
    auto *made = new QPushButton(name, parent);
    made->setObjectName(name);
    return made;
}

QStringList names(const QList<QWidget *> &widgets)
{
    QStringList found;
    for (const QWidget *widget : widgets) {
        if (qobject_cast<const QPushButton *>(widget))
            found.append(widget->objectName());
    }
    return found;
}

// A list that takes the focus itself under a header it scrolls with (the feed's column).
class ListWithHeader : public QScrollArea
{
public:
    ListWithHeader()
    {
        setObjectName(u"list"_s);
        setFocusPolicy(Qt::StrongFocus);
        auto *header = new QWidget;
        auto *row = new QHBoxLayout(header);
        row->addWidget(button(u"filters"_s));
        setWidget(header);
    }
};

} // namespace

// The order Tab follows: the screen's reading order from its layouts, whatever order the widgets
// were made in, and where the focus lands when a page comes on screen.
class TestReadingOrder : public QObject
{
    Q_OBJECT

    std::unique_ptr<QWidget> m_window;

    QWidget *window()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(400, 400);
        return m_window.get();
    }

    bool show()
    {
        m_window->show();
        m_window->activateWindow();
        return QTest::qWaitForWindowActive(m_window.get());
    }

private Q_SLOTS:
    void cleanup() { m_window.reset(); }

    // Widgets made late (a card rebuilt after the rows below it) read where their layouts put them.
    void followsTheLayoutsNotTheOrderOfMaking()
    {
        QWidget *root = window();
        auto *column = new QVBoxLayout(root);
        QPushButton *late = button(u"top"_s);
        QPushButton *below = button(u"below"_s, root);
        QPushButton *made = button(u"later"_s, root);
        column->addWidget(made);
        column->insertWidget(0, below);
        // A row laid out from its end: its last item reads first.
        auto *row = new QHBoxLayout;
        row->setDirection(QBoxLayout::RightToLeft);
        row->addWidget(button(u"rowRight"_s, root));
        row->addWidget(button(u"rowLeft"_s, root));
        column->insertLayout(0, row);
        column->insertWidget(0, late);
        QCOMPARE(names(PReadingOrder::widgets(root)), (QStringList{u"top"_s, u"rowLeft"_s, u"rowRight"_s, u"below"_s, u"later"_s}));
    }

    void readsAGridRowByRowAndPlacedChildrenFromTheTop()
    {
        QWidget *root = window();
        auto *column = new QVBoxLayout(root);
        auto *grid = new QGridLayout;
        grid->addWidget(button(u"b2"_s, root), 1, 1);
        grid->addWidget(button(u"a2"_s, root), 0, 1);
        grid->addWidget(button(u"b1"_s, root), 1, 0);
        grid->addWidget(button(u"a1"_s, root), 0, 0);
        column->addLayout(grid);
        // Cards a widget places itself, made in another order than they show.
        auto *cards = new QWidget(root);
        cards->setMinimumHeight(100);
        column->addWidget(cards);
        button(u"second"_s, cards)->setGeometry(100, 0, 80, 30);
        button(u"third"_s, cards)->setGeometry(0, 40, 80, 30);
        button(u"first"_s, cards)->setGeometry(0, 0, 80, 30);
        QCOMPARE(names(PReadingOrder::widgets(root)),
                 (QStringList{u"a1"_s, u"a2"_s, u"b1"_s, u"b2"_s, u"first"_s, u"second"_s, u"third"_s}));
    }

    // Tab goes round the shown, enabled stops; a list comes after the header it holds.
    void nextStopGoesRoundTheStops()
    {
        QWidget *root = window();
        auto *column = new QVBoxLayout(root);
        column->addWidget(button(u"first"_s));
        QPushButton *hidden = button(u"hidden"_s);
        column->addWidget(hidden);
        QPushButton *disabled = button(u"disabled"_s);
        column->addWidget(disabled);
        QPushButton *clickOnly = button(u"clickOnly"_s);
        column->addWidget(clickOnly);
        auto *list = new ListWithHeader;
        column->addWidget(list);
        column->addWidget(button(u"last"_s));
        QVERIFY(show());
        hidden->hide();
        disabled->setEnabled(false);
        clickOnly->setFocusPolicy(Qt::ClickFocus);
        QWidget *first = root->findChild<QWidget *>(u"first"_s);
        QWidget *filters = root->findChild<QWidget *>(u"filters"_s);
        QWidget *last = root->findChild<QWidget *>(u"last"_s);

        QCOMPARE(PReadingOrder::nextStop(root, first, true), filters);
        QCOMPARE(PReadingOrder::nextStop(root, filters, true), list);
        QCOMPARE(PReadingOrder::nextStop(root, list, true), last);
        QCOMPARE(PReadingOrder::nextStop(root, last, true), first);
        QCOMPARE(PReadingOrder::nextStop(root, first, false), last);
        QCOMPARE(PReadingOrder::nextStop(root, list, false), filters);
        // From a hidden widget, or from outside: on from where it stands, or from the ends.
        QCOMPARE(PReadingOrder::nextStop(root, hidden, true), filters);
        QCOMPARE(PReadingOrder::nextStop(root, nullptr, true), first);
        QCOMPARE(PReadingOrder::nextStop(root, nullptr, false), last);
        // From a text (a title with the focus): the next stop after it.
        auto *title = new QLabel(u"Title"_s);
        column->insertWidget(5, title);
        title->show();
        QCOMPARE(PReadingOrder::nextStop(root, title, true), last);
        QCOMPARE(PReadingOrder::nextStop(root, title, false), list);
    }

    // Where reading a page starts: its first control, or its title when that comes first (other
    // text, a brand's name, does not count); nothing while it shows neither.
    void landingIsTheFirstControlOrTheTitle()
    {
        QWidget *root = window();
        auto *column = new QVBoxLayout(root);
        auto *spinnerOnly = new QWidget;
        column->addWidget(spinnerOnly);
        QVERIFY(show());
        QCOMPARE(PReadingOrder::landing(root), nullptr);
        auto *empty = new QLabel(QString());
        column->addWidget(empty);
        empty->show();
        QCOMPARE(PReadingOrder::landing(root), nullptr);
        QPushButton *control = button(u"control"_s);
        column->addWidget(control);
        control->show();
        QCOMPARE(PReadingOrder::landing(root), control);
        auto *brand = new QLabel(u"Parlivo"_s);
        column->insertWidget(0, brand);
        brand->show();
        QCOMPARE(PReadingOrder::landing(root), control);
        auto *title = new QLabel(u"Settings"_s);
        PReadingOrder::markTitle(title);
        column->insertWidget(1, title);
        title->show();
        QCOMPARE(PReadingOrder::landing(root), title);
        title->hide();
        QCOMPARE(PReadingOrder::landing(root), control);
    }

    // A page with nothing to land on holds the focus until it shows something.
    void landingWaitsForWhatThePageShows()
    {
        QWidget *root = window();
        auto *column = new QVBoxLayout(root);
        QPushButton *outside = button(u"outside"_s);
        column->addWidget(outside);
        auto *page = new QWidget;
        auto *pageColumn = new QVBoxLayout(page);
        column->addWidget(page);
        QVERIFY(show());
        outside->setFocus();

        PReadingOrder::landFocus(page);
        QCOMPARE(QApplication::focusWidget(), page);
        PReadingOrder::settleLanding(page);
        QCOMPARE(QApplication::focusWidget(), page);
        QPushButton *arrived = button(u"arrived"_s);
        pageColumn->addWidget(arrived);
        arrived->show();
        // A part outside the page that renders changes nothing.
        PReadingOrder::settleLanding(outside);
        QCOMPARE(QApplication::focusWidget(), page);
        PReadingOrder::settleLanding(page);
        QCOMPARE(QApplication::focusWidget(), arrived);
        // Landed once: later renders leave the focus where the owner takes it.
        outside->setFocus();
        PReadingOrder::settleLanding(page);
        QCOMPARE(QApplication::focusWidget(), outside);
    }

    // The control that takes the focus over when a part goes: the next one, else the one before;
    // never one inside the part, also where the order puts the part after what it holds (a list
    // under its header), nor one that holds the part.
    void stopBesideAPart_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("afterShown");
        QTest::addColumn<QString>("beside");
        QTest::newRow("the next one") << u"box"_s << true << u"after"_s;
        QTest::newRow("else the one before") << u"box"_s << false << u"before"_s;
        QTest::newRow("a list that goes with its header, the next one") << u"list"_s << true << u"after"_s;
        QTest::newRow("a list that goes with its header, the one before") << u"list"_s << false << u"before"_s;
    }
    void stopBesideAPart()
    {
        QFETCH(QString, part);
        QFETCH(bool, afterShown);
        QFETCH(QString, beside);
        QWidget *root = window();
        auto *column = new QVBoxLayout(root);
        column->addWidget(button(u"before"_s));
        QWidget *going = nullptr;
        if (part == u"list"_s) {
            going = new ListWithHeader;
        } else {
            going = new QWidget;
            auto *inner = new QVBoxLayout(going);
            inner->addWidget(button(u"inside"_s));
        }
        column->addWidget(going);
        QPushButton *after = button(u"after"_s);
        column->addWidget(after);
        after->setVisible(afterShown);
        QVERIFY(show());
        QCOMPARE(PReadingOrder::stopBeside(root, going), root->findChild<QWidget *>(beside));
    }

    // Tab into a scroll area's content scrolls it there.
    void focusScrollsTheTargetIntoView()
    {
        QWidget *root = window();
        auto *column = new QVBoxLayout(root);
        auto *scroll = new QScrollArea;
        scroll->setFocusPolicy(Qt::NoFocus);
        scroll->setWidgetResizable(true);
        auto *content = new QWidget;
        auto *rows = new QVBoxLayout(content);
        for (int i = 0; i < 40; ++i)
            rows->addWidget(button(u"row%1"_s.arg(i)));
        scroll->setWidget(content);
        column->addWidget(scroll);
        QVERIFY(show());
        QWidget *far = content->findChild<QWidget *>(u"row39"_s);
        QVERIFY(!scroll->viewport()->rect().contains(far->mapTo(scroll->viewport(), far->rect().center())));
        PReadingOrder::focus(far, true);
        QCOMPARE(QApplication::focusWidget(), far);
        QVERIFY(scroll->viewport()->rect().contains(far->mapTo(scroll->viewport(), far->rect().center())));
    }
};

P_TEST_MAIN(TestReadingOrder)
#include "test_reading_order.moc"
