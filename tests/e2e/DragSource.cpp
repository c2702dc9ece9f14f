// A plain window in a process of its own that starts a real drag of the files named on
// its command line when the mouse is pressed on it, so a test drives a drop on Papyrell
// the way a file manager would: XDND between two X clients, text/uri-list as the data.
//
//   papyrell_drag_source X Y WIDTH HEIGHT [FILE...]
//
// Without files it only shows itself (a window to cover another one with). It prints
// "ready" once it has painted, "dragging" when the drag has started, and after the drop
// "accepted" or "refused"; then it goes on running until it is killed, since the target
// fetches the dropped data from the source only after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <utility>

namespace {

class DragSource : public QWidget {
public:
    explicit DragSource(QList<QUrl> urls) : urls_(std::move(urls)) {
        setWindowTitle(QStringLiteral("papyrell-drag-source"));
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, QColor(200, 80, 40));
        setPalette(palette);
        setAutoFillBackground(true);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (!painted_) {
            painted_ = true;
            Say("ready");
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (urls_.isEmpty() || event->button() != Qt::LeftButton)
            return;
        auto* mime = new QMimeData;
        mime->setUrls(urls_);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        Say("dragging");
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        Say(action != Qt::IgnoreAction ? "accepted" : "refused");
    }

private:
    static void Say(const char* what) {
        std::printf("%s\n", what);
        std::fflush(stdout);
    }

    QList<QUrl> urls_;
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: papyrell_drag_source X Y WIDTH HEIGHT [FILE...]\n");
        return 2;
    }
    QList<QUrl> urls;
    for (qsizetype i = 5; i < args.size(); ++i)
        urls.append(QUrl::fromLocalFile(args[i]));
    DragSource window(urls);
    window.setGeometry(args[1].toInt(), args[2].toInt(), args[3].toInt(), args[4].toInt());
    window.show();
    return app.exec();
}
