#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kortelvane"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kortelvane"));
    window.resize(1000, 700);
    window.show();
    return QApplication::exec();
}
