/*
 * Turns the program's arguments into an exit code or a list file to open, and answers a start
 * without a display with one line instead of Qt's abort. ReadCommandLine prints the usage or
 * version text itself and leaves the exit code unset when the start may go on. While a
 * DisplayGuard lives, Hold is Qt's message handler: a fatal message ends the process there, and
 * the others wait in a list until the destructor replays them. Guard and handler share file-level
 * variables, as a Qt handler is a plain function without state of its own, so one guard at a time
 * may exist.
 */
#include "app/CommandLine.h"

#include "app/Instance.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace entry {
namespace {

// Owns copies of the context's strings, because the pointers in a QMessageLogContext need not
// outlive the handler call. The source line number is not kept.
struct Held {
    QtMsgType type;
    QString text;
    std::string file, function, category;
};

// Guards held alone, since Qt may call the handler from several threads. The two variables below
// it are written by DisplayGuard without the lock.
std::mutex heldMutex;
std::vector<Held> held;
QtMessageHandler previous = nullptr;
std::string socketToRemove;

void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    // Qt aborts the process once a handler returns from a fatal message, so the line, the removal
    // of the socket and the exit all have to happen here.
    if (type == QtFatalMsg) {
        const std::string line =
            NoDisplayLine(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                          std::getenv("WAYLAND_DISPLAY")) +
            "\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        if (!socketToRemove.empty())
            ::unlink(socketToRemove.c_str());
        // Runs no destructors and no atexit handlers, which could meet a half-built QApplication.
        // Nothing else would flush or tidy up after this point, hence the explicit steps above.
        std::_Exit(1);
    }
    std::lock_guard<std::mutex> lock(heldMutex);
    // The context's pointers may be null, as in builds without message context, and a std::string
    // must not be built from null.
    held.push_back({type, text, context.file ? context.file : "",
                    context.function ? context.function : "",
                    context.category ? context.category : ""});
}

} // namespace

bool LocaleShowsJapanese() {
    // Asked of the environment without setting the process's locale, which Qt sets later.
    if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", locale_t{})) {
        // Only the character set counts, not the language: en_US.UTF-8 gives true as well. The
        // comparison comes before freelocale, because the returned text may belong to the locale.
        const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
        ::freelocale(locale);
        return utf8;
    }
    return false; // a locale that is not installed: the program runs in "C"
}

std::string UsageText() {
    if (!LocaleShowsJapanese())
        return "Usage: papyrell [FILE]\n"
               "       papyrell --help | -h\n"
               "       papyrell --version\n"
               "\n"
               "Papyrell keeps registers of documents (document lists, *.pwl) with a Japanese\n"
               "interface. Without FILE it opens its main window; when it already runs, that\n"
               "window comes to the front.\n"
               "\n"
               "  FILE        a document list to open; one from another folder is offered\n"
               "              to be copied into the data folder first\n"
               "  --help, -h  print this text and exit\n"
               "  --version   print the version and exit\n"
               "\n"
               "The lists and the settings (Config.pwk) live in the program's folder for a\n"
               "portable install, and in $XDG_DATA_HOME/papyrell (by default\n"
               "~/.local/share/papyrell) for a system install.\n";
    return "使い方: papyrell [ファイル]\n"
           "        papyrell --help | -h\n"
           "        papyrell --version\n"
           "\n"
           "資料リスト (資料の登録簿) を作り,資料を登録して一覧し,開くプログラムです.\n"
           "引数なしで起動するとメイン ウィンドウを開きます. すでに起動しているときは,\n"
           "そのウィンドウを前に出して終わります.\n"
           "\n"
           "  ファイル    開く資料リスト. ほかのフォルダーにあるものは,\n"
           "              データ フォルダーに取り込むかどうかを先に尋ねます\n"
           "  --help, -h  この説明を表示して終わります\n"
           "  --version   バージョンを表示して終わります\n"
           "\n"
           "資料リストと設定 (Config.pwk) は,ポータブル版ではプログラムのフォルダーに,\n"
           "システムにインストールしたときは $XDG_DATA_HOME/papyrell\n"
           "(既定では ~/.local/share/papyrell) に置かれます.\n";
}

std::string VersionText() { return std::string("Papyrell ") + PAPYRELL_VERSION + "\n"; }

namespace {

bool Print(std::FILE* to, const std::string& text) {
    // fputs may only fill the buffer, so a full disk can first show at the flush. ReadCommandLine
    // turns a false from here into exit code 1 for --help and --version.
    return std::fputs(text.c_str(), to) >= 0 && std::fflush(to) == 0;
}

// One line on standard error, in the usage text's language.
void Tell(const std::string& japanese, const std::string& english, const std::string& what) {
    Print(stderr, "papyrell: " + (LocaleShowsJapanese() ? japanese : english) + ": " + what + "\n");
}

// The path as the running instance, whose folder is another, must take it.
std::optional<std::string> Absolute(const std::string& given) {
    if (given.starts_with('/'))
        return given;
    // With a null buffer the C library allocates one of the needed size, which is freed here once
    // copied. The call fails, for instance, when the current folder has been deleted.
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd)
        return std::nullopt;
    std::string folder(cwd);
    std::free(cwd);
    std::string_view rest(given);
    // Only leading "./" parts go: in /home/u, "./a/../b.pwl" becomes "/home/u/a/../b.pwl". Inner
    // ".." parts and links stay as given.
    while (rest.starts_with("./"))
        rest.remove_prefix(2);
    // The root folder already ends in a slash, so it is left out to give "/x.pwl" and not
    // "//x.pwl".
    return (folder == "/" ? "" : folder) + "/" + std::string(rest);
}

} // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine command;
    bool optionsEnd = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!optionsEnd && arg == "--") {
            // From here on each argument is a file, even one with a leading dash: "-- -x.pwl"
            // opens "-x.pwl". A second "--" is a file name too.
            optionsEnd = true;
        } else if (!optionsEnd && (arg == "--help" || arg == "-h")) {
            command.exitCode = Print(stdout, UsageText()) ? 0 : 1;
            return command;
        } else if (!optionsEnd && arg == "--version") {
            command.exitCode = Print(stdout, VersionText()) ? 0 : 1;
            return command;
        } else if (!optionsEnd && arg.starts_with('-')) {
            // A lone "-" ends up here as well, since it starts with a dash; it does not stand for
            // standard input.
            Tell("不明なオプションです", "unknown option", "\"" + arg + "\"");
            Print(stderr, UsageText());
            command.exitCode = 2;
            return command;
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        return command;
    for (std::size_t i = 1; i < files.size(); ++i)
        Tell("開くファイルは一つだけです. 次は無視します",
             "only one file is opened; this one is ignored", "\"" + files[i] + "\"");
    // An empty name would become the current folder plus "/", which IsValidFile accepts, so the
    // check below looks at the name as given too.
    const std::optional<std::string> path = Absolute(files.front());
    if (!path) {
        Tell("現在のフォルダーがわからないため, ファイルの場所を決められません",
             "the current folder is unknown, so the file cannot be found",
             "\"" + files.front() + "\"");
        command.exitCode = 2;
    } else if (files.front().empty() || !instance::IsValidFile(*path)) {
        Tell("このファイル名は扱えません (空か, 改行を含むか, 長すぎます)",
             "this file name cannot be taken (empty, with a line break, or too long)",
             "\"" + files.front() + "\"");
        command.exitCode = 2;
    } else {
        command.file = *path;
    }
    return command;
}

// QT_QPA_PLATFORM is named alone when set, as it overrides Qt's own choice of platform. Otherwise
// the line lists what is set: ":0" and "wayland-0" give "DISPLAY=:0, WAYLAND_DISPLAY=wayland-0".
std::string NoDisplayLine(const char* platform, const char* display, const char* wayland) {
    // An empty variable counts as unset, the same rule as in NamesADisplay; the two must agree,
    // since RunPapyrell prints this line when that one says false.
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
    // Set before the handler goes in, because Hold may run from that moment on and reads it.
    socketToRemove = std::move(listeningSocket);
    previous = qInstallMessageHandler(&Hold);
}

DisplayGuard::~DisplayGuard() {
    // The old handler comes back first; otherwise the replay below would land in Hold again and
    // never be shown.
    qInstallMessageHandler(previous);
    socketToRemove.clear();
    std::vector<Held> messages;
    {
        // The lock covers the swap alone, so the handler that gets the replayed messages runs
        // without it.
        std::lock_guard<std::mutex> lock(heldMutex);
        messages.swap(held);
    }
    // Said again through the handler now in place, as Qt would have said them.
    for (const Held& m : messages) {
        // Undoes Hold's change of null to empty, so that the logger sees a missing name as
        // missing. The pointers stay good while m lives, which outlasts the logger.
        const auto name = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
        const QMessageLogger logger(name(m.file), 0, name(m.function), name(m.category));
        const QByteArray text = m.text.toUtf8();
        switch (m.type) {
        case QtDebugMsg:
            // The text goes in as an argument, not as the format, so a percent sign in it is
            // printed as it is.
            logger.debug("%s", text.constData());
            break;
        case QtInfoMsg:
            logger.info("%s", text.constData());
            break;
        case QtWarningMsg:
            logger.warning("%s", text.constData());
            break;
        // Critical messages come here. A fatal one cannot, as Hold ends the process before storing
        // it.
        default:
            logger.critical("%s", text.constData());
            break;
        }
    }
}

} // namespace entry
