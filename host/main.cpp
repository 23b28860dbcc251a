#include <QApplication>
#include <QLibrary>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Parlivo"));
    window.resize(1280, 820);
    window.show();
    return app.exec();
}
