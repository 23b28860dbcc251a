#pragma once

// Test programs are bundled: every test_<name>.cpp of an area is compiled into that area's one
// executable, and CTest runs each file's test class on its own by passing the file's name first
// (`tests_platform test_serial_chain [Qt Test arguments]`). A test file ends with one of these
// instead of Qt's QTEST_MAIN, which would define main() in every file of the bundle.
//
// P_TEST_MAIN(Class)          a QApplication, as QTEST_MAIN with widgets
// P_TEST_GUILESS_MAIN(Class)  a QCoreApplication, as QTEST_GUILESS_MAIN
// P_TEST_MAIN_WITH_APP(Class, Application)  an application object of the test's own type
//
// A static `initMain()` of the test class runs before the application object is made (for a time
// zone that must be set before Qt reads it), as with Qt's own macros.

#include <QApplication>
#include <QCoreApplication>
#include <QTest>

namespace PTestRegistry {

using Runner = int (*)(int argc, char **argv);

// Registers a test file's runner under the file's base name ("test_serial_chain"). Returns true,
// so that a static constant can hold the registration.
bool add(const char *sourceFile, Runner runner);

template<typename TestClass, typename Application>
int run(int argc, char **argv)
{
    if constexpr (requires { TestClass::initMain(); })
        TestClass::initMain();
    Application app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace PTestRegistry

#define P_TEST_MAIN_WITH_APP(TestClass, Application)                                               \
    namespace {                                                                                    \
    const bool registered##TestClass =                                                             \
        PTestRegistry::add(__FILE__, &PTestRegistry::run<TestClass, Application>);                 \
    }

#define P_TEST_MAIN(TestClass) P_TEST_MAIN_WITH_APP(TestClass, QApplication)
#define P_TEST_GUILESS_MAIN(TestClass) P_TEST_MAIN_WITH_APP(TestClass, QCoreApplication)
