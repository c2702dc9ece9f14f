// A bare Qt window of Papyrell's size with one label, ending at its first painted frame.
#include <QApplication>
#include <QLabel>
#include <QMetaObject>
#include <QPaintEvent>

namespace {
class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
    }
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.resize(640, 608);
    QLabel label(QStringLiteral("データ総数: 0"), &window);
    label.move(10, 10);
    window.show();
    return app.exec();
}
