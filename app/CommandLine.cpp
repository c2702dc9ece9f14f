#include "app/CommandLine.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unistd.h>
#include <utility>
#include <vector>

namespace entry {
namespace {

struct Held {
    QtMsgType type;
    QString text;
    std::string file, function, category;
};

std::mutex heldMutex;
std::vector<Held> held;
QtMessageHandler previous = nullptr;
std::string socketToRemove;

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtFatalMsg) {
        const std::string line =
            NoDisplayLine(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                          std::getenv("WAYLAND_DISPLAY")) +
            "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        if (!socketToRemove.empty())
            ::unlink(socketToRemove.c_str());
        std::_Exit(1);
    }
    std::lock_guard<std::mutex> lock(heldMutex);
    held.push_back({type, text, context.file ? context.file : "",
                    context.function ? context.function : "",
                    context.category ? context.category : ""});
}

} // namespace

std::string UsageText() {
    return "使い方: papyrell [--help | --version]\n"
           "\n"
           "資料リスト (資料の登録簿) を作り,資料を登録して一覧し,開くプログラムです.\n"
           "引数なしで起動するとメイン ウィンドウを開きます. すでに起動しているときは,\n"
           "そのウィンドウを前に出して終わります.\n"
           "\n"
           "  --help     この説明を表示して終わります\n"
           "  --version  バージョンを表示して終わります\n"
           "\n"
           "資料リストと設定 (Config.pwk) は,ポータブル版ではプログラムのフォルダーに,\n"
           "システムにインストールしたときは $XDG_DATA_HOME/papyrell\n"
           "(既定では ~/.local/share/papyrell) に置かれます.\n";
}

std::string VersionText() { return std::string("Papyrell ") + PAPYRELL_VERSION + "\n"; }

std::optional<int> AnswerCommandLine(int argc, char** argv) {
    if (argc < 2)
        return std::nullopt;
    const std::string text = std::strcmp(argv[1], "--help") == 0      ? UsageText()
                             : std::strcmp(argv[1], "--version") == 0 ? VersionText()
                                                                      : std::string();
    if (text.empty())
        return std::nullopt;
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    return written ? 0 : 1;
}

std::string NoDisplayLine(const char* platform, const char* display, const char* wayland) {
    const auto set = [](const char* value) { return value && *value; };
    std::string line = "Papyrell: 画面に接続できないため起動できません (";
    if (set(platform))
        return line + "QT_QPA_PLATFORM=" + platform + ")";
    if (!set(display) && !set(wayland))
        return line + "DISPLAY も WAYLAND_DISPLAY も設定されていません)";
    std::string names;
    if (set(display))
        names += std::string("DISPLAY=") + display;
    if (set(wayland))
        names += std::string(names.empty() ? "" : ", ") + "WAYLAND_DISPLAY=" + wayland;
    return line + names + ")";
}

bool NamesADisplay(const char* platform, const char* display, const char* wayland) {
    const auto set = [](const char* value) { return value && *value; };
    return set(platform) || set(display) || set(wayland);
}

DisplayGuard::DisplayGuard(std::string listeningSocket) {
    socketToRemove = std::move(listeningSocket);
    previous = qInstallMessageHandler(&Hold);
}

DisplayGuard::~DisplayGuard() {
    qInstallMessageHandler(previous);
    socketToRemove.clear();
    std::vector<Held> messages;
    {
        std::lock_guard<std::mutex> lock(heldMutex);
        messages.swap(held);
    }
    // Said again through the handler now in place, as Qt would have said them.
    for (const Held& m : messages) {
        const auto name = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        const QMessageLogger logger(name(m.file), 0, name(m.function), name(m.category));
        const QByteArray text = m.text.toUtf8();
        switch (m.type) {
        case QtDebugMsg:
            logger.debug("%s", text.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", text.constData());
            break;
        case QtWarningMsg:
            logger.warning("%s", text.constData());
            break;
        default:
            logger.critical("%s", text.constData());
            break;
        }
    }
}

} // namespace entry
