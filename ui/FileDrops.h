// Files dropped on a window from the desktop: their paths, once accepting has begun.
#pragma once

#include <QObject>
#include <QStringList>

class QWidget;

class TFileDrops : public QObject {
    Q_OBJECT

public:
    explicit TFileDrops(QWidget& window);

    // From now on the window takes drops.
    void Accept();
    bool Accepting() const { return accepting_; }

signals:
    // After the drop has ended; a URL that is not a local file gives an empty path.
    void Dropped(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    bool accepting_ = false;
};
