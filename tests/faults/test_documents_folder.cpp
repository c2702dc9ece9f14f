// Where a system install's document dialog starts: the user's documents folder as the
// desktop names it (XDG_DOCUMENTS_DIR in user-dirs.dirs), else the home folder.
#include "platform/Layout.h"

#include <QDir>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the life of the object.
class Env {
public:
    Env(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~Env() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(DocumentsFolder, IsTheDesktopsDocumentsFolderElseHome) {
    char pattern[] = "/tmp/papyrell-documents-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    const fs::path home = dir / "home";
    fs::create_directories(home / ".config");
    const Env homeEnv("HOME", home.string());
    const Env config("XDG_CONFIG_HOME", (home / ".config").string());
    const struct {
        const char* name;
        const char* userDirs; // user-dirs.dirs, or nullptr for none
        const char* made;     // a folder under home that exists
        std::string expected; // under home
    } cases[] = {
        {"named and there", "XDG_DOCUMENTS_DIR=\"$HOME/文書\"\n", "文書", "/文書"},
        {"named, not there", "XDG_DOCUMENTS_DIR=\"$HOME/書類\"\n", nullptr, ""},
        {"not named, no Documents", "XDG_MUSIC_DIR=\"$HOME/音楽\"\n", nullptr, ""},
        {"no user-dirs.dirs", nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(home);
        fs::create_directories(home / ".config");
        if (c.userDirs)
            std::ofstream(home / ".config/user-dirs.dirs") << c.userDirs;
        if (c.made)
            fs::create_directories(home / c.made);
        EXPECT_EQ(QDir::cleanPath(platform::layout::UserDocumentsFolder()),
                  QString::fromStdString(home.string() + c.expected));
    }
    fs::remove_all(dir);
}

} // namespace
