#include <QApplication>
#include <QLabel>

// Start-up stand-in until the application object and main window exist.
int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Tavelo"));
    window.resize(640, 400);
    window.show();
    return app.exec();
}
