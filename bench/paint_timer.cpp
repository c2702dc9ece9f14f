// Times what a user sees on a real X server: from just before a program is started, or
// just before an input event is sent, to the X DAMAGE event of the window that shows
// the result. Its own connection holds the server for the whole run, as a desktop does.
//
//   paint_timer startup PAIRS PROGRAM YARDSTICK [FACE]  alternating starts to the first frame
//   paint_timer handover RUNS PROGRAM             a second start while one runs
//   paint_timer commands RUNS PROGRAM LIST DOC    add, revise, delete, step, switch
//   paint_timer sound RUNS PROGRAM MONITOR        a row clicked to its sound on MONITOR
//   paint_timer lists PAIRS MANY ONE              alternating starts, many lists against one
//   paint_timer open RUNS PROGRAM                 the open command to its dialog's first frame
//   paint_timer firstbox RUNS PROGRAM             a process's first message box against its second
//   paint_timer find RUNS PROGRAM                 a key in the find window to its results
//
// Prints one "figure value..." line per figure; fails (exit 1) on any time-out.
#include "bench/ClickPoints.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Windows vanish while we look at them; those errors are expected and harmless.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

struct Child {
    pid_t pid = -1;
    double started = 0; // just before fork
    std::filesystem::path tmp;
    int status = 0;
    long maxRssKib = 0;
};

// Starts PROGRAM with a TMPDIR of its own, so that a killed run's socket never meets the next.
Child Start(const std::string& program, bool ownTmp = true) {
    Child child;
    if (ownTmp) {
        char pattern[] = "/tmp/paint-timer-XXXXXX";
        if (!mkdtemp(pattern))
            Fail("mkdtemp: " + std::string(std::strerror(errno)));
        child.tmp = pattern;
    }
    child.started = Now();
    child.pid = fork();
    if (child.pid < 0)
        Fail("fork: " + std::string(std::strerror(errno)));
    if (child.pid == 0) {
        if (ownTmp)
            setenv("TMPDIR", child.tmp.c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return child;
}

// Waits up to `ms` for the child's end; false when it still runs.
bool Reap(Child& child, double ms) {
    const double deadline = Now() + ms;
    for (;;) {
        rusage usage{};
        pid_t done = wait4(child.pid, &child.status, WNOHANG, &usage);
        if (done == child.pid) {
            child.maxRssKib = usage.ru_maxrss;
            child.pid = -1;
            return true;
        }
        if (Now() > deadline)
            return false;
        usleep(200);
    }
}

// SIGTERM, then SIGKILL when it does not end within five seconds.
void Stop(Child& child) {
    if (child.pid > 0) {
        kill(child.pid, SIGTERM);
        if (!Reap(child, 5000)) {
            kill(child.pid, SIGKILL);
            Reap(child, 5000);
        }
    }
    if (!child.tmp.empty())
        std::filesystem::remove_all(child.tmp);
    child.tmp.clear();
}

// Ends a child on every path out, the failing ones included.
struct ChildGuard {
    Child& child;
    ~ChildGuard() { Stop(child); }
};

struct Tracked {
    Damage damage = 0;
    bool mapped = false;
    double mappedAt = 0;
    std::vector<double> damages; // each DamageNotify since the window was last reset
};

class Screen {
public:
    Screen() : display_(XOpenDisplay(nullptr)) {
        if (!display_)
            Fail("cannot open the X display");
        XSetErrorHandler(IgnoreErrors);
        int error = 0;
        if (!XDamageQueryExtension(display_, &damageEvent_, &error))
            Fail("the X server has no DAMAGE extension");
        int event = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
            Fail("the X server has no XTEST extension");
        root_ = DefaultRootWindow(display_);
        XSelectInput(display_, root_, SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~Screen() { XCloseDisplay(display_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Handles events until `done` holds or `ms` pass; false on time-out.
    bool Until(const std::function<bool()>& done, double ms) {
        const double deadline = Now() + ms;
        for (;;) {
            while (XPending(display_))
                Handle();
            if (done())
                return true;
            const double left = deadline - Now();
            if (left <= 0)
                return false;
            pollfd fd{ConnectionNumber(display_), POLLIN, 0};
            poll(&fd, 1, std::max(1, static_cast<int>(std::min(left, 50.0))));
        }
    }

    // Handles events until no window has been damaged for `quietMs`.
    void Settle(double quietMs = 150, double ms = 10000) {
        double last = Now();
        std::size_t seen = DamageCount();
        Until(
            [&] {
                if (DamageCount() != seen) {
                    seen = DamageCount();
                    last = Now();
                }
                return Now() - last >= quietMs;
            },
            ms);
    }

    // The mapped top-level window titled `title` of process `pid`, if there is one.
    std::optional<Window> Find(const std::string& title, pid_t pid) {
        for (auto& [window, tracked] : windows_)
            if (tracked.mapped && Title(window) == title && Pid(window) == pid)
                return window;
        return std::nullopt;
    }
    // A mapped top-level window other than `except`, of process `pid`.
    std::optional<Window> Other(Window except, pid_t pid) {
        for (auto& [window, tracked] : windows_)
            if (tracked.mapped && window != except && Pid(window) == pid)
                return window;
        return std::nullopt;
    }
    Tracked* Get(Window window) {
        auto it = windows_.find(window);
        return it == windows_.end() ? nullptr : &it->second;
    }
    bool Mapped(Window window) {
        Tracked* tracked = Get(window);
        return tracked && tracked->mapped;
    }
    // Forgets the damage seen so far on every window.
    void Reset() {
        for (auto& [window, tracked] : windows_)
            tracked.damages.clear();
        watched_.clear();
    }

    // Damage of `window` that reaches into `area` is also noted on its own (Watched).
    void Watch(Window window, XRectangle area) {
        watchWindow_ = window;
        watch_ = area;
    }
    const std::vector<double>& Watched() const { return watched_; }

    // Damage of `window` that lies wholly inside `area` is not counted: a text cursor
    // blinking there is no frame of any command.
    void Ignore(Window window, XRectangle area) {
        ignoreWindow_ = window;
        ignore_ = area;
    }

    void Focus(Window window) {
        XSetInputFocus(display_, window, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    // Presses (or releases) a key, with the modifier held when given; returns the time sent.
    double Key(KeySym key, KeySym modifier = NoSymbol) {
        const KeyCode code = XKeysymToKeycode(display_, key);
        const KeyCode mod = modifier ? XKeysymToKeycode(display_, modifier) : 0;
        if (mod)
            XTestFakeKeyEvent(display_, mod, True, CurrentTime);
        const double sent = Now();
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        if (mod)
            XTestFakeKeyEvent(display_, mod, False, CurrentTime);
        XFlush(display_);
        return sent;
    }
    double Button(int x, int y, int button, bool press) {
        XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
        const double sent = Now();
        XTestFakeButtonEvent(display_, button, press ? True : False, CurrentTime);
        XFlush(display_);
        return sent;
    }
    void Type(const std::string& text) {
        for (char c : text) {
            KeySym sym = c == '/'   ? XK_slash
                         : c == '.' ? XK_period
                         : c == '-' ? XK_minus
                                    : XStringToKeysym(std::string(1, c).c_str());
            if (c == '_') {
                Key(XK_minus, XK_Shift_L);
                continue;
            }
            if (sym == NoSymbol)
                Fail(std::string("cannot type '") + c + "'");
            Key(sym, std::isupper(static_cast<unsigned char>(c)) ? XK_Shift_L : NoSymbol);
        }
    }

private:
    void Handle() {
        XEvent event;
        XNextEvent(display_, &event);
        const double at = Now();
        if (event.type == damageEvent_ + XDamageNotify) {
            auto* notify = reinterpret_cast<XDamageNotifyEvent*>(&event);
            XDamageSubtract(display_, notify->damage, None, None); // re-arms the next report
            const XRectangle& a = notify->area;
            const bool ignored = notify->drawable == ignoreWindow_ && a.x >= ignore_.x &&
                                 a.y >= ignore_.y && a.x + a.width <= ignore_.x + ignore_.width &&
                                 a.y + a.height <= ignore_.y + ignore_.height;
            if (Tracked* tracked = Get(notify->drawable); tracked && !ignored)
                tracked->damages.push_back(at);
            if (notify->drawable == watchWindow_ && a.x < watch_.x + watch_.width &&
                watch_.x < a.x + a.width && a.y < watch_.y + watch_.height &&
                watch_.y < a.y + a.height)
                watched_.push_back(at);
            return;
        }
        switch (event.type) {
        case CreateNotify:
            if (event.xcreatewindow.parent == root_) {
                // Damage from creation on: the first paint can never slip past us.
                Tracked& tracked = windows_[event.xcreatewindow.window];
                tracked.damage =
                    XDamageCreate(display_, event.xcreatewindow.window, XDamageReportNonEmpty);
            }
            break;
        case MapNotify:
            if (Tracked* tracked = Get(event.xmap.window)) {
                tracked->mapped = true;
                tracked->mappedAt = at;
            }
            break;
        case UnmapNotify:
            if (Tracked* tracked = Get(event.xunmap.window))
                tracked->mapped = false;
            break;
        case DestroyNotify:
            windows_.erase(event.xdestroywindow.window); // the server frees its damage
            break;
        default:
            break;
        }
    }

    std::size_t DamageCount() const {
        std::size_t n = 0;
        for (auto& [window, tracked] : windows_)
            n += tracked.damages.size();
        return n;
    }

    std::string Property(Window window, const char* name, Atom type) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                               type, &actual, &format, &count, &after, &data) == Success &&
            data) {
            if (format == 8)
                value.assign(reinterpret_cast<char*>(data), count);
            else if (format == 32 && count == 1)
                value = std::to_string(*reinterpret_cast<unsigned long*>(data));
            XFree(data);
        }
        return value;
    }
    std::string Title(Window window) {
        std::string title =
            Property(window, "_NET_WM_NAME", XInternAtom(display_, "UTF8_STRING", False));
        return title.empty() ? Property(window, "WM_NAME", XA_STRING) : title;
    }
    pid_t Pid(Window window) {
        const std::string pid = Property(window, "_NET_WM_PID", XA_CARDINAL);
        return pid.empty() ? -1 : static_cast<pid_t>(std::stol(pid));
    }

    Display* display_;
    Window root_ = 0;
    int damageEvent_ = 0;
    Window ignoreWindow_ = 0;
    Window watchWindow_ = 0;
    XRectangle watch_{};
    std::vector<double> watched_;
    XRectangle ignore_{};
    std::map<Window, Tracked> windows_;
};

// One connection for the whole run: the server never resets between starts.
Screen& screen() {
    static Screen instance;
    return instance;
}

struct Run {
    double ms;
    long kib;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
double Quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double at = q * (v.size() - 1);
    const std::size_t lo = static_cast<std::size_t>(at);
    const std::size_t hi = std::min(lo + 1, v.size() - 1);
    return v[lo] + (v[hi] - v[lo]) * (at - lo);
}
// Median, then first and third quartile, minimum and maximum.
void Print(const char* figure, const std::vector<double>& v) {
    std::printf("%s %.2f %.2f %.2f %.2f %.2f\n", figure, Median(v), Quantile(v, 0.25),
                Quantile(v, 0.75), *std::min_element(v.begin(), v.end()),
                *std::max_element(v.begin(), v.end()));
}

// The main window titled "Papyrell" of the child, once it has drawn its first frame.
Window FirstFrame(Screen& screen, Child& child, double& paintedAt) {
    std::optional<Window> window;
    const bool drawn = screen.Until(
        [&] {
            window = screen.Find("Papyrell", child.pid);
            if (window) {
                const Tracked* tracked = screen.Get(*window);
                if (!tracked->damages.empty()) {
                    paintedAt = tracked->damages.front();
                    return true;
                }
            }
            return Reap(child, 0);
        },
        30000);
    if (child.pid < 0)
        Fail("the program ended before its first frame (status " + std::to_string(child.status) +
             ")");
    if (!drawn)
        Fail("no window titled Papyrell was painted within 30 s");
    return *window;
}

// One start to the first frame, killed after it.
Run StartOnce(Screen& screen, const std::string& program) {
    Child child = Start(program);
    ChildGuard guard{child};
    double paintedAt = 0;
    const Window window = FirstFrame(screen, child, paintedAt);
    const double ms = paintedAt - child.started;
    std::fprintf(stderr, "%s: mapped %.2f ms, painted %.2f ms\n", program.c_str(),
                 screen.Get(window)->mappedAt - child.started, ms);
    Stop(child);
    screen.Settle(20, 2000); // its windows are gone before the next start
    return {ms, child.maxRssKib};
}

// Program, yardstick and (when given) the second yardstick in turn, A B C A B C ...
void Startup(int pairs, const std::string& program, const std::string& yardstick,
             const std::string& face) {
    StartOnce(screen(), program); // warm the caches once for each side
    StartOnce(screen(), yardstick);
    if (!face.empty())
        StartOnce(screen(), face);
    std::vector<double> a, b, c, ratio, faceRatio, kibA, kibB, kibDiff;
    for (int i = 0; i < pairs; ++i) {
        const Run ra = StartOnce(screen(), program);
        const Run rb = StartOnce(screen(), yardstick);
        a.push_back(ra.ms);
        b.push_back(rb.ms);
        ratio.push_back(ra.ms / rb.ms);
        kibA.push_back(ra.kib / 1024.0);
        kibB.push_back(rb.kib / 1024.0);
        kibDiff.push_back((ra.kib - rb.kib) / 1024.0);
        if (!face.empty()) {
            const Run rc = StartOnce(screen(), face);
            c.push_back(rc.ms);
            faceRatio.push_back(ra.ms / rc.ms);
        }
    }
    Print("startup_program_ms", a);
    Print("startup_yardstick_ms", b);
    Print("startup_ratio", ratio);
    if (!face.empty()) {
        Print("startup_face_ms", c);
        Print("startup_face_ratio", faceRatio);
    }
    Print("peak_program_mib", kibA);
    Print("peak_yardstick_mib", kibB);
    Print("peak_difference_mib", kibDiff);
}

// The same program in two folders, alternating: what the many lists cost a start.
void Lists(int pairs, const std::string& many, const std::string& one) {
    StartOnce(screen(), many);
    StartOnce(screen(), one);
    std::vector<double> difference;
    for (int i = 0; i < pairs; ++i) {
        const Run a = StartOnce(screen(), many);
        const Run b = StartOnce(screen(), one);
        difference.push_back(a.ms - b.ms);
    }
    Print("lists_difference_ms", difference);
}

// A new mapped window of `pid` besides `main`, once it is painted; its first damage at `at`.
Window NewWindow(Screen& s, Window main, pid_t pid, double& at, const std::string& what) {
    std::optional<Window> w;
    const bool painted = s.Until(
        [&] {
            w = s.Other(main, pid);
            if (w && !s.Get(*w)->damages.empty()) {
                at = s.Get(*w)->damages.front();
                return true;
            }
            return false;
        },
        10000);
    if (!painted)
        Fail("no " + what + " was painted within 10 s");
    return *w;
}

// The started program's main window once its first frame is painted and it has gone quiet.
// The list-name box keeps the focus after a switch, and its blinking cursor is not counted.
Window SettledMainWindow(Screen& s, Child& app) {
    double paintedAt = 0;
    const Window main = FirstFrame(s, app, paintedAt);
    s.Settle();
    s.Ignore(main, {416, 24, 210, 32});
    return main;
}

// ファイル → 既存リストを開く, from the key that picks the command to the dialog's frame.
void Open(int runs, const std::string& program) {
    Screen& s = screen();
    Child app = Start(program);
    ChildGuard guard{app};
    const Window main = SettledMainWindow(s, app);
    std::vector<double> ms;
    for (int i = 0; i < runs + 1; ++i) {
        s.Focus(main);
        double at = 0;
        s.Key(XK_f, XK_Alt_L);
        const Window menu = NewWindow(s, main, app.pid, at, "File menu");
        s.Settle();
        s.Reset();
        const double sent = s.Key(XK_o);
        if (!s.Until([&] { return !s.Mapped(menu); }, 10000))
            Fail("the File menu did not close");
        const Window dialog = NewWindow(s, main, app.pid, at, "open dialog");
        if (i > 0) // one to warm up
            ms.push_back(at - sent);
        s.Settle();
        s.Focus(dialog);
        s.Key(XK_Escape);
        if (!s.Until([&] { return !s.Mapped(dialog); }, 10000))
            Fail("the open dialog did not close");
        s.Settle();
    }
    Print("open_ms", ms);
}

// データ操作 → 資料を検索 (Ctrl+F), then "2019" typed into its text field a key at a time
// and taken back: from each key to the first frame of the results table, and to the last
// frame of the window (the count shown when the search ends). Each key starts a new search.
void Find(int runs, const std::string& program) {
    Screen& s = screen();
    Child app = Start(program);
    ChildGuard guard{app};
    const Window main = SettledMainWindow(s, app);
    s.Focus(main);
    double at = 0;
    s.Key(XK_f, XK_Control_L);
    const Window find = NewWindow(s, main, app.pid, at, "find window");
    // The window reads the lists while the user starts to type.
    s.Until([] { return false; }, 3000);
    s.Settle();
    s.Focus(find);
    s.Ignore(find, {110, 10, 420, 22}); // the text field's blinking cursor
    s.Watch(find, {10, 68, 740, 252});  // the results table
    std::vector<double> first, whole;
    for (int i = 0; i < runs + 1; ++i) {
        for (KeySym key : {XK_2, XK_0, XK_1, XK_9}) {
            s.Settle();
            s.Reset();
            const double sent = s.Key(key);
            if (!s.Until([&] { return !s.Watched().empty(); }, 10000))
                Fail("the find window showed no results");
            const double shown = s.Watched().front();
            s.Settle(300);
            const Tracked* tracked = s.Get(find);
            if (i > 0) { // one to warm up
                first.push_back(shown - sent);
                whole.push_back(tracked->damages.back() - sent);
            }
        }
        for (int k = 0; k < 4; ++k)
            s.Key(XK_BackSpace);
        s.Settle(300);
    }
    Print("find_first_ms", first);
    Print("find_whole_ms", whole);
}

void Handover(int runs, const std::string& program) {
    Child first = Start(program);
    ChildGuard guard{first};
    double paintedAt = 0;
    FirstFrame(screen(), first, paintedAt);
    std::vector<double> ms;
    for (int i = 0; i < runs + 2; ++i) {
        setenv("TMPDIR", first.tmp.c_str(), 1); // the running one's socket folder
        Child second = Start(program, false);
        ChildGuard secondGuard{second};
        if (!Reap(second, 10000))
            Fail("the second start did not end within 10 s");
        if (!WIFEXITED(second.status) || WEXITSTATUS(second.status) != 0)
            Fail("the second start ended with status " + std::to_string(second.status));
        if (i >= 2) // two to warm up
            ms.push_back(Now() - second.started);
        screen().Settle(20, 2000);
    }
    if (!screen().Find("Papyrell", first.pid))
        Fail("the running instance lost its window");
    Print("handover_ms", ms);
}

// The registration in slot `index` of the list file is used (its name is not empty).
bool SlotUsed(const std::string& list, int index) {
    FILE* file = std::fopen(list.c_str(), "rb");
    if (!file)
        Fail("cannot read " + list);
    unsigned char length = 0;
    const bool read =
        std::fseek(file, index * 324 + 4, SEEK_SET) == 0 && std::fread(&length, 1, 1, file) == 1;
    std::fclose(file);
    return read && length != 0;
}

void Commands(int runs, const std::string& program, const std::string& list,
              const std::string& doc) {
    Screen& s = screen();
    Child app = Start(program);
    ChildGuard guard{app};
    const Window main = SettledMainWindow(s, app);
    s.Focus(main);

    auto need = [&](bool ok, const std::string& what) {
        if (!ok)
            Fail(what);
    };
    // A new window of the program (menu, dialog, message box), once it is painted.
    auto newWindow = [&](double& at, const char* what) {
        std::optional<Window> w;
        need(s.Until(
                 [&] {
                     w = s.Other(main, app.pid);
                     if (w && !s.Get(*w)->damages.empty()) {
                         at = s.Get(*w)->damages.front();
                         return true;
                     }
                     return false;
                 },
                 10000),
             std::string("no ") + what + " was painted within 10 s");
        return *w;
    };
    auto gone = [&](Window w) {
        need(s.Until([&] { return !s.Mapped(w); }, 10000), "a window did not close");
    };
    // The time of the main window's first, or of its last, damage after `sent`.
    auto mainDamage = [&](double sent, bool last) {
        need(s.Until([&] { return !s.Get(main)->damages.empty(); }, 10000),
             "the main window was not repainted within 10 s");
        if (last)
            s.Settle();
        const auto& d = s.Get(main)->damages;
        return (last ? d.back() : d.front()) - sent;
    };
    auto click = [&](int x, int y, int button = 1) {
        s.Button(x, y, button, true);
        s.Button(x, y, button, false);
    };
    auto answer = [&](Window box) {
        s.Settle();
        s.Focus(box);
        s.Key(XK_Return);
        gone(box);
        s.Settle();
        s.Focus(main);
    };

    std::vector<double> add, revise, remove, step, change;
    // 24 registrations: the panel shows the 24th; up to number 25, with empty texts.
    click(StepUpX, StepUpY);
    s.Settle();
    for (int i = 0; i < runs + 1; ++i) {
        double at = 0;
        // The document, chosen in the file dialog.
        click(DocSelectX, DocSelectY);
        const Window dialog = newWindow(at, "file dialog");
        s.Settle();
        s.Focus(dialog);
        s.Type(doc);
        s.Key(XK_Return);
        gone(dialog);
        s.Settle();
        s.Focus(main);

        // Add: データ操作 → データを追加, to the painted confirmation.
        s.Key(XK_d, XK_Alt_L);
        Window menu = newWindow(at, "Data menu");
        s.Settle();
        s.Reset();
        double sent = s.Key(XK_a);
        gone(menu);
        Window box = newWindow(at, "confirmation of the add");
        need(SlotUsed(list, 24), "the add wrote no 25th registration");
        if (i > 0)
            add.push_back(at - sent);
        answer(box);

        // Revise the same registration: データ操作 → データを変更.
        s.Key(XK_d, XK_Alt_L);
        menu = newWindow(at, "Data menu");
        s.Settle();
        s.Reset();
        sent = s.Key(XK_c);
        gone(menu);
        box = newWindow(at, "confirmation of the revise");
        if (i > 0)
            revise.push_back(at - sent);
        answer(box);

        // Stepping down and up: the press steps; its frame is the first damage.
        for (int y : {StepDownY, StepUpY}) {
            s.Reset();
            sent = s.Button(StepUpX, y, 1, true);
            const double ms = mainDamage(sent, false);
            s.Button(StepUpX, y, 1, false);
            s.Settle();
            if (i > 0)
                step.push_back(ms);
        }

        // Switch to the last list of the list-name box and back to the first.
        for (KeySym key : {XK_End, XK_Home}) {
            click(ListNameX, ListNameY);
            const Window popup = newWindow(at, "list of the list-name box");
            s.Settle();
            s.Key(key);
            s.Settle();
            s.Reset();
            sent = s.Key(XK_Return);
            const double ms = mainDamage(sent, true);
            need(!s.Mapped(popup), "the list-name box's list stayed open");
            s.Focus(main);
            if (i > 0)
                change.push_back(ms);
        }

        // Delete the last row: select it, its pop-up menu, 資料登録を削除, OK.
        click(LastRowX, LastRowY);
        s.Settle();
        click(LastRowX, LastRowY, 3);
        menu = newWindow(at, "rows' pop-up menu");
        s.Settle();
        s.Key(XK_r);
        gone(menu);
        const Window question = newWindow(at, "question of the delete");
        s.Settle();
        s.Focus(question);
        s.Reset();
        sent = s.Key(XK_Return);
        const double ms = mainDamage(sent, true);
        need(!SlotUsed(list, 24) && SlotUsed(list, 23), "the delete did not remove the 25th");
        s.Focus(main);
        if (i > 0)
            remove.push_back(ms);
    }
    Print("add_ms", add);
    Print("revise_ms", revise);
    Print("delete_ms", remove);
    Print("step_ms", step);
    Print("switch_ms", change);
}

// The sound server's monitor of a sink, read in blocks of a few milliseconds: when it
// last carried sound, and the first sound since Arm().
class Monitor {
public:
    explicit Monitor(const std::string& source) {
        const pa_sample_spec samples{PA_SAMPLE_S16LE, kRate, 1};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kBlock * sizeof(std::int16_t); // delivered as soon as a block is there
        int error = 0;
        stream_ = pa_simple_new(nullptr, "paint_timer", PA_STREAM_RECORD, source.c_str(), "monitor",
                                &samples, nullptr, &attr, &error);
        if (!stream_)
            Fail("cannot record " + source + ": " + pa_strerror(error));
        reader_ = std::thread([this] { Read(); });
    }
    ~Monitor() {
        stop_ = true;
        reader_.join();
        pa_simple_free(stream_);
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;

    void Arm() {
        heard_ = 0;
        armed_ = true;
    }
    // The time of the first sound since Arm(), waiting up to `ms`; 0 when none came.
    double Heard(double ms) const {
        const double deadline = Now() + ms;
        while (heard_ == 0 && Now() < deadline)
            usleep(500);
        return heard_;
    }
    // Waits until nothing has sounded for `quietMs`.
    void Quiet(double quietMs) const {
        while (Now() - lastSound_ < quietMs)
            usleep(5000);
    }

private:
    static constexpr std::uint32_t kRate = 44100;
    static constexpr std::size_t kBlock = 88; // 2 ms
    static constexpr int kThreshold = 300;    // about 1 %: digital silence is 0

    void Read() {
        std::int16_t block[kBlock];
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(stream_, block, sizeof block, &error) < 0)
                return;
            const double at = Now();
            for (std::size_t i = 0; i < kBlock; ++i) {
                if (std::abs(block[i]) < kThreshold)
                    continue;
                lastSound_ = at;
                // The sample's own place in the block, not the block's arrival.
                if (armed_.exchange(false))
                    heard_ = at - (kBlock - i) * 1000.0 / kRate;
                break;
            }
        }
    }

    pa_simple* stream_ = nullptr;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> armed_{false};
    std::atomic<double> heard_{0};
    std::atomic<double> lastSound_{0};
};

// The first message box of a process against its second: from the key that picks
// 資料を開く in the rows' pop-up menu, with no row selected, to the box's first frame.
void FirstBox(int runs, const std::string& program) {
    Screen& s = screen();
    std::vector<double> first, second;
    for (int i = 0; i < runs + 1; ++i) {
        Child app = Start(program);
        ChildGuard guard{app};
        const Window main = SettledMainWindow(s, app);
        for (int n = 0; n < 2; ++n) {
            s.Focus(main);
            s.Button(LastRowX, LastRowY, 3, true);
            s.Button(LastRowX, LastRowY, 3, false);
            double at = 0;
            const Window menu = NewWindow(s, main, app.pid, at, "rows' pop-up menu");
            s.Settle();
            s.Reset();
            const double sent = s.Key(XK_o);
            if (!s.Until([&] { return !s.Mapped(menu); }, 10000))
                Fail("the pop-up menu did not close");
            const Window box = NewWindow(s, main, app.pid, at, "message of no selection");
            if (i > 0) // one to warm up
                (n == 0 ? first : second).push_back(at - sent);
            s.Settle();
            s.Focus(box);
            s.Key(XK_Return);
            if (!s.Until([&] { return !s.Mapped(box); }, 10000))
                Fail("the message box did not close");
            s.Settle();
        }
        Stop(app);
        s.Settle(20, 2000);
    }
    Print("firstbox_ms", first);
    Print("secondbox_ms", second);
}

// The shutter sound of a click on the last row (the fixture shows 25, scrolled to the
// end), from the button press to its first sample on the monitor.
void Sound(int runs, const std::string& program, const std::string& source) {
    Screen& s = screen();
    Monitor monitor(source);
    Child app = Start(program);
    ChildGuard guard{app};
    double paintedAt = 0;
    FirstFrame(s, app, paintedAt);
    std::vector<double> ms;
    for (int i = 0; i < runs + 1; ++i) {
        s.Settle();
        // Apart by more than a double-click, which plays nothing.
        monitor.Quiet(600);
        monitor.Arm();
        const double sent = s.Button(LastRowX, LastRowY, 1, true);
        s.Button(LastRowX, LastRowY, 1, false);
        const double heard = monitor.Heard(5000);
        if (heard == 0)
            Fail("no shutter sound within 5 s of a click on a row");
        if (i > 0) // one to warm up
            ms.push_back(heard - sent);
    }
    Print("sound_ms", ms);
}

int Number(const char* text) {
    const int n = std::atoi(text);
    if (n < 1)
        Fail(std::string("not a count: ") + text);
    return n;
}

} // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "startup" && (argc == 5 || argc == 6))
            Startup(Number(argv[2]), argv[3], argv[4], argc == 6 ? argv[5] : "");
        else if (mode == "handover" && argc == 4)
            Handover(Number(argv[2]), argv[3]);
        else if (mode == "commands" && argc == 6)
            Commands(Number(argv[2]), argv[3], argv[4], argv[5]);
        else if (mode == "sound" && argc == 5)
            Sound(Number(argv[2]), argv[3], argv[4]);
        else if (mode == "lists" && argc == 5)
            Lists(Number(argv[2]), argv[3], argv[4]);
        else if (mode == "open" && argc == 4)
            Open(Number(argv[2]), argv[3]);
        else if (mode == "firstbox" && argc == 4)
            FirstBox(Number(argv[2]), argv[3]);
        else if (mode == "find" && argc == 4)
            Find(Number(argv[2]), argv[3]);
        else {
            std::fprintf(stderr,
                         "usage: %s startup PAIRS PROGRAM YARDSTICK [FACE]\n"
                         "       %s handover RUNS PROGRAM\n"
                         "       %s commands RUNS PROGRAM LIST DOCUMENT\n"
                         "       %s sound RUNS PROGRAM MONITOR\n"
                         "       %s lists PAIRS MANY ONE\n"
                         "       %s open RUNS PROGRAM\n"
                         "       %s firstbox RUNS PROGRAM\n"
                         "       %s find RUNS PROGRAM\n",
                         argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0], argv[0]);
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "paint_timer: %s\n", e.what());
        return 1;
    }
    return 0;
}
