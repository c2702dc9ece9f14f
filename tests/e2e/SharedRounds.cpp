// Two machines on one shared folder, as two writers in two processes, each saving through
// a network mount of its own: papyrell_shared_rounds FOLDER ROUNDS MOUNT [MOUNT].
//
// Each round both writers read the list through their mount, wait for each other and then
// save one change (an add, a revise or a delete of a registration of their own) at the same
// moment; a save that is refused or fails is reported to its writer, which reads the list
// again and repeats it a few times, as a user would. FOLDER, the folder on the server that
// the mounts show, is then read directly: every change its writer was told had been saved
// must be there, every other registration as it was, the list whole, and nothing but the
// list left in the folder. With one mount a single writer saves alone, and every save must
// succeed the first time.
//
// Prints a line per round and a summary; exits 0 when no change was lost and nothing
// else went wrong.

#include "store/Config.h"
#include "store/DocList.h"
#include "store/FileIo.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string ListName = "shared.pwl";
const std::string ConfigName = "Config.pwk";
constexpr int Repeats = 3; // saves repeated after a report, as a user would

// ---------------------------------------------------------------- changes

// A writer's registrations: file name "A7.doc" (writer A, made in round 7) -> description.
using Registrations = std::map<std::string, std::string>;

struct Change {
    char op = 0; // 'a'dd, 'r'evise, 'd'elete; 0: none (the list could not be read)
    std::string name;
    std::string memo; // the description an add or revise gives
};

std::string FolderOf(char writer) { return std::string("/srv/") + writer; }
std::string TypeOf(char writer) { return std::string("type-") + writer; }

// The registrations of the list, or nullopt when it is not one this test could have
// written: a slot that is neither empty nor a whole registration of a writer, a used
// slot behind an empty one, a name twice.
std::optional<Registrations> Parse(const store::TDocList& list) {
    Registrations found;
    const int count = store::CountDocs(list);
    for (int i = 0; i < store::MaxDocs; ++i) {
        const store::TDocRecord& r = list[i];
        if (i >= count) {
            if (!r.DocFolder.empty() || !r.DocType.empty() || !r.DocMemo.empty())
                return std::nullopt;
            continue;
        }
        const std::string name = r.DocFilename.value();
        if (name.size() < 6 || (name[0] != 'A' && name[0] != 'B') || !name.ends_with(".doc") ||
            r.DocFolder.value() != FolderOf(name[0]) || r.DocType.value() != TypeOf(name[0]) ||
            r.DocMemo.empty() || !found.emplace(name, r.DocMemo.value()).second)
            return std::nullopt;
    }
    return found;
}

// The change a writer makes in round: add, revise and delete in turn, on its own
// registrations, keeping a few of them.
Change Choose(const store::TDocList& list, char writer, int round) {
    std::vector<std::string> own;
    for (int i = 0; i < store::CountDocs(list); ++i)
        if (list[i].DocFilename.value()[0] == writer)
            own.push_back(list[i].DocFilename.value());
    int op = round % 3;
    if (own.empty())
        op = 0;
    else if (own.size() >= 6 || store::CountDocs(list) >= store::MaxDocs - 1)
        op = 2;
    const std::string tag = std::to_string(round);
    if (op == 0)
        return {'a', writer + tag + ".doc", "m" + tag};
    if (op == 1)
        return {'r', own.back(), "r" + tag};
    return {'d', own.front(), ""};
}

int SlotOf(const store::TDocList& list, const std::string& name) {
    for (int i = 0; i < store::CountDocs(list); ++i)
        if (list[i].DocFilename.value() == name)
            return i;
    return -1;
}

// Makes the change in list; false when it cannot be made there.
bool Apply(store::TDocList& list, const Change& change) {
    const int count = store::CountDocs(list);
    const int at = SlotOf(list, change.name);
    const char writer = change.name[0];
    switch (change.op) {
    case 'a':
        if (at >= 0 || count >= store::MaxDocs)
            return false;
        store::FillDocSlot(list, count, count + 1, change.name, FolderOf(writer), TypeOf(writer),
                           change.memo);
        return true;
    case 'r':
        if (at < 0)
            return false;
        store::FillDocSlot(list, at, list[at].DocNo, change.name, FolderOf(writer), TypeOf(writer),
                           change.memo);
        return true;
    case 'd':
        if (at < 0)
            return false;
        store::RemoveDocSlot(list, at, count);
        return true;
    }
    return false;
}

// What the registration is after the change: its description, or nullopt when gone.
std::optional<std::string> After(const Change& change) {
    if (change.op == 'd')
        return std::nullopt;
    return change.memo;
}

// ---------------------------------------------------------------- a writer

// What the writer was told, short: "changed" for the other-writer refusal, "crossed" for
// a save that another machine's crossed, "held" for another machine's lock, the errno name
// for a file error, the text of anything else.
std::string Kind(const std::exception& e) {
    if (const auto* changed = dynamic_cast<const store::ListChanged*>(&e))
        return changed->atOnce() ? "crossed" : "changed";
    if (dynamic_cast<const store::io::HeldElsewhere*>(&e))
        return "held";
    if (const auto* system = dynamic_cast<const std::system_error*>(&e)) {
        switch (system->code().value()) {
        case EBUSY:
            return "EBUSY";
        case ENOENT:
            return "ENOENT";
        case EEXIST:
            return "EEXIST";
        case EACCES:
            return "EACCES";
        case EIO:
            return "EIO";
        }
    }
    // One word, so that the writer's answer stays a list of them.
    std::string text = e.what();
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t' || c == ' ')
            c = '_';
    return "\"" + text + "\"";
}

struct Pipe {
    int read = -1;
    int write = -1;
};

Pipe MakePipe() {
    int fds[2];
    if (::pipe(fds) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    return {fds[0], fds[1]};
}

void SendLine(int fd, std::string line) {
    line += '\n';
    for (std::size_t at = 0; at < line.size();) {
        const ssize_t n = ::write(fd, line.data() + at, line.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::system_error(errno, std::generic_category(), "write to pipe");
        at += static_cast<std::size_t>(n);
    }
}

std::string ReadLine(int fd) {
    std::string line;
    for (char c;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("the other side of the pipe is gone");
        if (c == '\n')
            return line;
        line += c;
    }
}

// The document type that a single writer's round puts into Config.pwk.
std::string RoundType(int round) { return "kind-" + std::to_string(round); }

// One writer: per round, "load" reads the list and chooses a change, "save" saves it and
// answers "OP NAME MEMO landed|reported ATTEMPTS WHAT... CONFIG"; a single writer also
// rewrites Config.pwk each round, CONFIG telling how that went ("-" when it was saved).
[[noreturn]] void Writer(char writer, const std::string& mount, bool single, int in, int out) {
    try {
        store::TDocList list{};
        store::ListStamp stamp;
        Change change;
        std::string loadFailure;
        for (int round = 1;; ++round) {
            const std::string command = ReadLine(in);
            if (command == "quit")
                std::_Exit(0);
            loadFailure.clear();
            try {
                stamp = store::LoadDocList(list, mount, ListName, store::Access::ReadOnly);
                change = Choose(list, writer, round);
                Apply(list, change);
            } catch (const std::exception& e) {
                change = {};
                loadFailure = "load:" + Kind(e);
                std::fprintf(stderr, "%c, round %d, load: %s\n", writer, round, e.what());
            }
            SendLine(out, "ready");
            if (ReadLine(in) != "save")
                std::_Exit(3);
            std::string told = loadFailure;
            bool landed = false;
            int attempts = 0;
            while (change.op && !landed && attempts <= Repeats) {
                ++attempts;
                try {
                    if (attempts > 1) {
                        // As after a refusal: the list is read again and the change made anew.
                        stamp = store::LoadDocList(list, mount, ListName, store::Access::ReadOnly);
                        if (!Apply(list, change)) {
                            told += " gone";
                            break;
                        }
                    }
                    stamp = store::SaveDocList(list, mount, ListName, stamp);
                    landed = true;
                } catch (const store::SavedUnflushed& e) {
                    // In place, only the folder's flush failed: saved, and said so.
                    stamp = e.stamp();
                    landed = true;
                    told += " unflushed";
                } catch (const std::exception& e) {
                    told += " " + Kind(e);
                    if (Kind(e) != "changed")
                        std::fprintf(stderr, "%c, round %d, save: %s\n", writer, round, e.what());
                }
            }
            std::string config;
            if (single) {
                try {
                    store::WriteConfig(mount + "/" + ConfigName, {ListName}, ListName,
                                       {RoundType(round)});
                } catch (const std::exception& e) {
                    config = Kind(e);
                }
            }
            const auto field = [](const std::string& s) { return s.empty() ? "-" : s; };
            SendLine(out, std::string(1, change.op ? change.op : '-') + "\t" + field(change.name) +
                              "\t" + field(change.memo) + "\t" + (landed ? "landed" : "reported") +
                              "\t" + std::to_string(attempts) + "\t" + field(told) + "\t" +
                              field(config));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "writer %c: %s\n", writer, e.what());
        std::_Exit(2);
    }
}

struct Outcome {
    Change change;
    bool landed = false;
    int attempts = 0;
    std::string told;   // what the writer was told, "-" for nothing
    std::string config; // what a single writer was told on Config.pwk, "-" for nothing
};

Outcome ParseOutcome(const std::string& line) {
    std::istringstream in(line);
    std::string op, name, memo, landed, attempts, told, config;
    std::getline(in, op, '\t');
    std::getline(in, name, '\t');
    std::getline(in, memo, '\t');
    std::getline(in, landed, '\t');
    std::getline(in, attempts, '\t');
    std::getline(in, told, '\t');
    std::getline(in, config);
    Outcome o;
    o.change = {op == "-" ? '\0' : op[0], name == "-" ? "" : name, memo == "-" ? "" : memo};
    o.landed = landed == "landed";
    o.attempts = std::atoi(attempts.c_str());
    o.told = told;
    o.config = config;
    return o;
}

// ---------------------------------------------------------------- the server's side

std::optional<store::TDocList> ReadTruth(const std::string& folder, std::string& problem) {
    std::ifstream in(folder + "/" + ListName, std::ios::binary);
    if (!in) {
        problem = "the list is missing";
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (bytes.size() != store::ListFileSize) {
        problem = "the list is " + std::to_string(bytes.size()) + " bytes";
        return std::nullopt;
    }
    store::TDocList list{};
    std::memcpy(list.data(), bytes.data(), bytes.size());
    return list;
}

// Everything in folder but the list; what stays for a while (a closed file's hidden
// name may go a moment after its writer's close) is removed, so that the next round
// starts clean, and returned.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> names;
    for (int tries = 0; tries < 20; ++tries) {
        names.clear();
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename() != ListName && entry.path().filename() != ConfigName)
                names.push_back(entry.path().filename());
        if (names.empty())
            return names;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (const std::string& name : names)
        std::filesystem::remove_all(folder + "/" + name);
    return names;
}

std::string Describe(char writer, const Outcome& o) {
    std::string text(1, writer);
    text += ": ";
    if (!o.change.op)
        return text + "nothing (" + o.told + ")";
    text += o.change.op == 'a' ? "add " : o.change.op == 'r' ? "revise " : "delete ";
    text += o.change.name;
    if (o.landed)
        text += o.told == "-" ? " saved" : " saved, told" + o.told;
    else
        text += " not saved, told" + o.told;
    return text;
}

struct Totals {
    int rounds = 0;
    int changes = 0;
    int landed = 0;
    int reported = 0; // changes not saved, their writer told why
    int lost = 0;     // changes said to be saved that are not in the list
    int undone = 0;   // registrations of earlier rounds changed by nobody's change
    int torn = 0;
    int leftovers = 0;
    int idle = 0;       // rounds in which no change was saved at all
    int lossRounds = 0; // rounds that lost a change
    std::map<std::string, int> told;
};

// Another machine's lock, made a minute ago: a file of its maker's lines, or a folder with
// a file named for its maker.
void PutStaleLock(const std::string& lock, bool folder) {
    const std::string lines =
        "host=kikai-2\npid=4242\ntime=" + std::to_string(std::time(nullptr) - 60) + "\n";
    std::string named = lock;
    if (folder) {
        std::filesystem::create_directory(lock);
        named = lock + "/host=kikai-2,pid=4242,time=" + std::to_string(std::time(nullptr) - 60);
    }
    std::ofstream(named, std::ios::binary) << (folder ? "" : lines);
    const timespec old[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    ::utimensat(AT_FDCWD, named.c_str(), old, 0);
    ::utimensat(AT_FDCWD, lock.c_str(), old, 0);
}

// The types of Config.pwk in folder, or the reason it cannot be read.
std::string ConfigTypes(const std::string& folder) {
    std::string types;
    try {
        store::ReadConfig(folder + "/" + ConfigName,
                          {[](const std::string&) {},
                           [&](const std::string& type) { types += type + " "; },
                           [](const std::string&) {}});
    } catch (const std::exception& e) {
        return Kind(e);
    }
    return types;
}

int Run(const std::string& folder, int rounds, const std::vector<std::string>& mounts) {
    const bool single = mounts.size() == 1;
    std::filesystem::create_directories(folder);
    int failedCreates = 0;
    if (single) {
        // Made through the mount, as a first start and a new list are, each over the lock of
        // a machine that stopped in a save (one of either form), which is taken over.
        std::filesystem::remove(folder + "/" + ListName);
        std::filesystem::remove(folder + "/" + ConfigName);
        PutStaleLock(folder + "/" + store::io::LockName(ConfigName), false);
        PutStaleLock(folder + "/" + store::io::LockName(ListName), true);
        try {
            store::CreateDefaultConfig(mounts[0] + "/" + ConfigName);
        } catch (const std::exception& e) {
            ++failedCreates;
            std::printf("FAULT making Config.pwk: %s\n", e.what());
            store::CreateDefaultConfig(folder + "/" + ConfigName);
        }
        try {
            store::CreateDocListFile(store::TDocList{}, mounts[0], ListName, store::ListStamp{});
        } catch (const std::exception& e) {
            ++failedCreates;
            std::printf("FAULT making the list: %s\n", e.what());
        }
    }
    if (!std::filesystem::exists(folder + "/" + ListName))
        store::CreateDocListFile(store::TDocList{}, folder, ListName);
    // The mounts must show the list before the first round.
    for (const std::string& mount : mounts) {
        int tries = 100;
        while (!store::ListFileExists(mount, ListName) && --tries > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!tries) {
            std::fprintf(stderr, "the list never showed in %s\n", mount.c_str());
            return 2;
        }
    }

    struct Child {
        char name;
        pid_t pid;
        int in;  // commands to it
        int out; // its answers
    };
    std::vector<Child> writers;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const Pipe commands = MakePipe();
        const Pipe answers = MakePipe();
        const char name = static_cast<char>('A' + i);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid < 0)
            throw std::system_error(errno, std::generic_category(), "fork");
        if (pid == 0) {
            for (const Child& other : writers) {
                ::close(other.in);
                ::close(other.out);
            }
            ::close(commands.write);
            ::close(answers.read);
            Writer(name, mounts[i], single, commands.read, answers.write);
        }
        ::close(commands.read);
        ::close(answers.write);
        writers.push_back({name, pid, commands.write, answers.read});
    }

    Totals totals;
    Registrations model;
    {
        std::string problem;
        const auto first = ReadTruth(folder, problem);
        const auto parsed = first ? Parse(*first) : std::nullopt;
        if (!parsed) {
            std::fprintf(stderr, "the list at the start is none of this test's\n");
            return 2;
        }
        model = *parsed;
    }
    for (int round = 1; round <= rounds; ++round) {
        for (const Child& w : writers)
            SendLine(w.in, "load");
        for (const Child& w : writers)
            if (ReadLine(w.out) != "ready")
                throw std::runtime_error("a writer did not get ready");
        // The barrier: both are told to save one right after the other.
        for (const Child& w : writers)
            SendLine(w.in, "save");
        std::vector<Outcome> outcomes;
        for (const Child& w : writers)
            outcomes.push_back(ParseOutcome(ReadLine(w.out)));

        const int lostBefore = totals.lost;
        std::string line = "round " + std::to_string(round) + ":";
        std::vector<std::string> faults;
        bool anyLanded = false;
        std::map<std::string, const Outcome*> touched;
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            const Outcome& o = outcomes[i];
            line += " " + Describe(writers[i].name, o) + ";";
            if (o.change.op) {
                ++totals.changes;
                touched[o.change.name] = &o;
            }
            if (o.landed) {
                ++totals.landed;
                anyLanded = true;
            } else {
                ++totals.reported;
            }
            if (o.told != "-") {
                std::istringstream words(o.told);
                for (std::string word; words >> word;)
                    ++totals.told[word.find('"') == std::string::npos ? word : "message"];
            }
            if (single && (!o.landed || o.attempts != 1 || o.told != "-"))
                faults.push_back("a single save did not succeed at once");
            if (single && o.config != "-")
                faults.push_back("Config.pwk not saved: " + o.config);
            else if (single && ConfigTypes(folder) != RoundType(round) + " ")
                faults.push_back("Config.pwk holds " + ConfigTypes(folder));
        }
        if (!anyLanded) {
            ++totals.idle;
            faults.push_back("no change was saved");
        }

        std::string problem;
        const auto truth = ReadTruth(folder, problem);
        const auto now = truth ? Parse(*truth) : std::nullopt;
        if (!now) {
            ++totals.torn;
            faults.push_back(problem.empty() ? "the list is torn" : problem);
        } else {
            Registrations names = model;
            names.insert(now->begin(), now->end());
            for (const auto& [name, unused] : touched)
                names.emplace(name, "");
            for (const auto& [name, unused] : names) {
                (void)unused;
                const auto was = model.count(name) ? std::optional(model.at(name)) : std::nullopt;
                const auto is = now->count(name) ? std::optional(now->at(name)) : std::nullopt;
                const auto change = touched.find(name);
                if (change == touched.end()) {
                    if (was != is) {
                        ++totals.undone;
                        faults.push_back(name + " changed by no change (" + was.value_or("gone") +
                                         " -> " + is.value_or("gone") + ")");
                    }
                    continue;
                }
                const Outcome& o = *change->second;
                const auto meant = After(o.change);
                if (o.landed && is != meant) {
                    ++totals.lost;
                    faults.push_back("LOST " + name + " (saved as " + meant.value_or("gone") +
                                     ", list holds " + is.value_or("nothing") + ")");
                } else if (!o.landed && is != meant && is != was) {
                    ++totals.undone;
                    faults.push_back(name + " is neither as it was nor as meant");
                }
            }
            model = *now;
        }
        if (totals.lost > lostBefore)
            ++totals.lossRounds;
        // sshfs's ".fuse_hidden" copies of a file removed or replaced moments after it was
        // opened count too: they stay for good.
        for (const std::string& name : Leftovers(folder)) {
            faults.push_back("left in the folder: " + name);
            ++totals.leftovers;
        }
        ++totals.rounds;
        if (!truth) {
            // Nothing to go on from: the next round starts from a fresh list.
            store::CreateDocListFile(store::TDocList{}, folder, ListName);
            model.clear();
        }
        for (const std::string& fault : faults)
            line += " FAULT " + fault + ";";
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }
    for (const Child& w : writers) {
        SendLine(w.in, "quit");
        int status = 0;
        ::waitpid(w.pid, &status, 0);
    }

    std::string told;
    for (const auto& [word, count] : totals.told)
        told += " " + word + "=" + std::to_string(count);
    std::printf("summary: mounts=%zu rounds=%d changes=%d saved=%d not-saved-reported=%d "
                "lost=%d (in %d rounds) undone=%d torn=%d leftovers=%d "
                "rounds-without-a-save=%d told:%s\n",
                mounts.size(), totals.rounds, totals.changes, totals.landed, totals.reported,
                totals.lost, totals.lossRounds, totals.undone, totals.torn, totals.leftovers,
                totals.idle, told.empty() ? " nothing" : told.c_str());
    if (failedCreates)
        std::printf("files that could not be made through the mount: %d\n", failedCreates);
    return failedCreates || totals.lost || totals.undone || totals.torn || totals.leftovers ||
                   totals.idle || (single && totals.landed != totals.changes)
               ? 1
               : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5 || std::atoi(argv[2]) <= 0) {
        std::fprintf(stderr, "usage: %s FOLDER ROUNDS MOUNT [MOUNT]\n", argv[0]);
        return 2;
    }
    try {
        return Run(argv[1], std::atoi(argv[2]), std::vector<std::string>(argv + 3, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
