// The manual pages and the help say what the program does: the files they list are the
// ones it uses, named as it names them, and the keys they list are its shortcuts.
#include "app/Instance.h"
#include "store/DocList.h"
#include "store/FileIo.h"
#include "tests/support/UiFixture.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <unistd.h>

static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

QString Source(const char* path) {
    QFile file(QStringLiteral(PAPYRELL_SOURCE_DIR "/") + QString::fromLatin1(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return QString::fromUtf8(file.readAll());
}

// The lines of a man page's section, from its .SH heading to the next.
QStringList Section(const QString& page, const QString& heading) {
    QStringList lines;
    bool inside = false;
    for (const QString& line : page.split(u'\n')) {
        if (line.startsWith(QStringLiteral(".SH "))) {
            inside = line.mid(4).remove(u'"') == heading;
            continue;
        }
        if (inside)
            lines << line;
    }
    return lines;
}

// The terms of a section's tagged paragraphs (the line after each .TP), as they read.
QStringList Terms(const QStringList& section) {
    QStringList terms;
    for (qsizetype i = 0; i + 1 < section.size(); ++i)
        if (section[i] == QStringLiteral(".TP")) {
            QString term = section[i + 1];
            term.remove(QRegularExpression(QStringLiteral("^\\.[BI] ")));
            terms << term.replace(QStringLiteral("\\-"), QStringLiteral("-"));
        }
    return terms;
}

struct ManPage {
    const char* path;
    const char* files;
    const char* keys;
};
const ManPage kManPages[] = {{"man/man1/papyrell.1", "FILES", "KEYS"},
                             {"man/ja/man1/papyrell.1", "ファイル", "キー"}};

// The keys that work anywhere in the main window, as Qt writes them.
QStringList Shortcuts(const QWidget& window) {
    QStringList keys;
    for (const QAction* action : window.findChildren<QAction*>())
        for (const QKeySequence& key : action->shortcuts())
            keys << key.toString(QKeySequence::PortableText);
    keys.sort();
    return keys;
}

using ManualTest = uitest::UiTest;

TEST_F(ManualTest, ManPagesListTheFilesAsTheProgramNamesThem) {
    PutShutter();
    WriteList("資料.pwl", {{"a.txt", "/tmp", "t", "m"}});
    Start();
    Trigger("HelpContents1");
    ASSERT_FALSE(platform.soundOpens.empty());
    ASSERT_FALSE(platform.helpShown.empty());
    const auto name = [](const QString& path) { return QFileInfo(path).fileName(); };

    // The single-instance socket and its lock, with the user and the display as the
    // manual writes them.
    char folder[] = "/tmp/papyrell-manual-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const instance::Environment env{folder, "", ":7", ""};
    const std::optional<instance::Place> place = instance::FindPlace(env);
    ASSERT_TRUE(place.has_value());
    const auto generic = [&](const std::string& path) {
        QString text = name(QString::fromStdString(path));
        text.replace(QString::number(::geteuid()), QStringLiteral("UID"));
        text.replace(QString::fromStdString(instance::DisplayName(env)), QStringLiteral("DISPLAY"));
        return QStringLiteral("$XDG_RUNTIME_DIR/") + text;
    };
    std::filesystem::remove_all(folder);

    const QString temp = QString::fromLatin1(store::io::TempPrefix) +
                         QString(store::io::TempLetters, u'X') +
                         QString::fromLatin1(store::io::TempSuffix);
    const QStringList expected{
        QStringLiteral("DATA/*") + QString::fromLatin1(store::ListSuffix),
        QStringLiteral("DATA/") + name(QString::fromStdString(main->State.ConfigPath)),
        QStringLiteral("DATA/") + temp,
        QStringLiteral("/usr/share/papyrell/") + name(platform.soundOpens.back()),
        QStringLiteral("/usr/share/papyrell/") + name(platform.helpShown.back()),
        generic(place->socketPath),
        generic(place->lockPath),
    };
    for (const ManPage& page : kManPages) {
        SCOPED_TRACE(page.path);
        EXPECT_EQ(Terms(Section(Source(page.path), QString::fromUtf8(page.files))), expected);
    }
}

TEST_F(ManualTest, ManPagesAndHelpListTheWindowsShortcuts) {
    Start();
    const QStringList keys = Shortcuts(*main);
    ASSERT_FALSE(keys.isEmpty());
    for (const ManPage& page : kManPages) {
        SCOPED_TRACE(page.path);
        QStringList listed = Terms(Section(Source(page.path), QString::fromUtf8(page.keys)));
        listed.sort();
        EXPECT_EQ(listed, keys);
    }
    // The help's introduction names every one of them, and its index has an entry for each.
    const QString help = Source("resources/PAGEWARDEN.HLP");
    const QRegularExpression intro(QStringLiteral("<h2 id=\"intro\">.*?<h2"),
                                   QRegularExpression::DotMatchesEverythingOption);
    const QString introduction = intro.match(help).captured();
    ASSERT_FALSE(introduction.isEmpty());
    for (const QString& key : keys) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_TRUE(introduction.contains(key + QStringLiteral(" キー")));
        EXPECT_TRUE(help.contains(QStringLiteral(">") + key + QStringLiteral(" キー</a><br>")));
    }
    EXPECT_FALSE(introduction.contains(QStringLiteral("だけです")))
        << "the introduction still says there is only one";
}

// The index begins with the entries in Latin letters, in alphabetical order (a leading
// dot and the case aside), then those in Japanese; every entry leads to a part of the
// document.
TEST(HelpIndex, IsInOrderAndEveryEntryLeadsSomewhere) {
    const QString help = Source("resources/PAGEWARDEN.HLP");
    const qsizetype start = help.indexOf(QStringLiteral("<h2 id=\"index\">"));
    ASSERT_GE(start, 0);
    const QRegularExpression entry(QStringLiteral("<a href=\"#([^\"]+)\">([^<]+)</a>"));
    QStringList latin, all;
    bool latinEnded = false;
    for (auto it = entry.globalMatch(help, start); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString text = m.captured(2);
        all << text;
        EXPECT_TRUE(help.contains(QStringLiteral("id=\"") + m.captured(1) + u'"'))
            << text.toStdString() << " leads nowhere";
        // After them an entry may begin with a Latin word that is read in Japanese
        // ("Windows の資料リスト"), but a name wholly in Latin letters belongs above.
        const bool latinStart = text.front().unicode() < 0x80;
        const bool whollyLatin =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (!latinStart)
            latinEnded = true;
        if (!latinEnded)
            latin << text;
        else if (whollyLatin)
            ADD_FAILURE() << text.toStdString() << " stands among the Japanese entries";
    }
    ASSERT_GT(all.size(), 50);
    const auto key = [](QString text) {
        if (text.startsWith(u'.'))
            text.remove(0, 1);
        return text.toCaseFolded();
    };
    QStringList sorted = latin;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const QString& a, const QString& b) { return key(a) < key(b); });
    EXPECT_EQ(latin, sorted);
}

} // namespace
