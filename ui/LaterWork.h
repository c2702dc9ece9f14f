// Work of the start that its first frame does not show: held until that frame is on the
// screen, or done at once when the user acts before it, so that no input ever meets the
// window without it.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

class TLaterWork : public QObject {
public:
    explicit TLaterWork(QObject* parent = nullptr) : QObject(parent) {}

    // Held until Run; the first piece starts watching the input of the whole program.
    void Add(std::function<void()> work);
    // Does what is held, in the order it came, once.
    void Run();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::function<void()>> work_;
};
