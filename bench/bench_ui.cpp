// The rows view against the bare widgets it is made of, and the commands that
// change a list, each with its write to disk and its rebuild.
#include "platform/Codec.h"
#include "store/DocList.h"
#include "tests/support/UiFixture.h"
#include "ui/ListNames.h"
#include "ui/Main.h"
#include "ui/Open.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QScrollArea>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// The encoded result is dereferenced unchecked, so pass only text that the codec can encode.
std::string Sjis(const char* utf8) { return *codec::Encode(QString::fromUtf8(utf8)); }

// A real installation folder with one list of `count` registrations in use.
class Installation {
public:
    // The list, the sound file and executableDir are in place before the window is built and
    // FormCreate runs. `count` must not exceed store::MaxDocs; slot i gets number i + 1, so a
    // count of 24 leaves slot 24 free for number 25.
    explicit Installation(int count) {
        char pattern[] = "/tmp/papyrell-bench-XXXXXX";
        dir_ = mkdtemp(pattern);
        store::TDocList list{};
        for (int i = 0; i < count; ++i)
            store::FillDocSlot(list, i, i + 1, Sjis("報告書") + std::to_string(i) + ".doc",
                               Sjis("/home/user/資料/2026年"), Sjis("報告"),
                               Sjis("第三四半期の売上と在庫の報告"));
        std::ofstream(dir_ + "/bench.pwl", std::ios::binary)
            .write(reinterpret_cast<const char*>(&list), sizeof list);
        std::ofstream(dir_ + "/Shutter.wav") << "RIFF";
        platform_.executableDir = QString::fromStdString(dir_);
        main_ = std::make_unique<TfrmMain>(platform_);
        main_->RunGuarded(&TfrmMain::FormCreate);
        main_->show();
        // Handles the events that showing the window has queued, so that they don't fall into the
        // first timed pass.
        QApplication::processEvents();
    }
    ~Installation() {
        // The window goes first, while its folder and the platform it was built with still exist.
        main_.reset();
        std::filesystem::remove_all(dir_);
    }
    TfrmMain& Main() { return *main_; }
    platform::TestPlatform& Platform() { return platform_; }

    // The entry panel as a user leaves it before adding or revising.
    void Enter(int number) {
        // Numbers count from 1 and slots from 0: Enter(25) is about DocList[24].
        uitest::FindIn<TUpDown>(*main_, "updDocNo")->SetPosition(number);
        uitest::FindIn<QLineEdit>(*main_, "edtDocFilename")
            ->setText(QStringLiteral("新しい資料.txt"));
        uitest::FindIn<QLineEdit>(*main_, "edtDocFolder")
            ->setText(QStringLiteral("/home/user/資料"));
        uitest::FindIn<QComboBox>(*main_, "cmbDocType")->setEditText(QStringLiteral("メモ"));
        uitest::FindIn<QLineEdit>(*main_, "edtDocMemo")->setText(QStringLiteral("説明"));
    }

private:
    std::string dir_;
    platform::TestPlatform platform_;
    std::unique_ptr<TfrmMain> main_;
};

void BM_RowsRefresh(benchmark::State& state) {
    Installation installation(25);
    for (auto _ : state)
        installation.Main().DataListRefresh1Execute();
}
BENCHMARK(BM_RowsRefresh)->Unit(benchmark::kMicrosecond);

// The same 125 widgets with no program logic: a panel and four line edits a row.
void BM_BareWidgets(benchmark::State& state) {
    QScrollArea area;
    area.resize(610, 280);
    auto* content = new QWidget;
    // Height for 25 rows of 25 pixels: the last one starts at 24 * 25 = 600 and ends at 625.
    content->resize(606, 625);
    area.setWidget(content);
    area.show();
    QApplication::processEvents();
    std::vector<QWidget*> rows;
    for (auto _ : state) {
        // Removing the previous pass's rows is part of the timed work, as a rebuild has to do it
        // too. Deleting a panel also deletes its four edits, which are its children. The last
        // pass's rows go with the scroll area, which owns `content`.
        for (QWidget* row : rows)
            delete row;
        rows.clear();
        for (int i = 0; i < 25; ++i) {
            auto* panel = new QFrame(content);
            panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
            panel->setGeometry(0, i * 25, 606, 25);
            // The edits stand 5 pixels apart: 5 + 40 = 45, then 50 + 175 = 225, then 230 + 100 =
            // 330, and the last ends at 580 of the panel's 606.
            const int lefts[] = {5, 50, 230, 335}, widths[] = {40, 175, 100, 245};
            for (int f = 0; f < 4; ++f) {
                auto* edit = new QLineEdit(panel);
                edit->setGeometry(lefts[f], 2, widths[f], 20);
                edit->setReadOnly(true);
                edit->setText(QStringLiteral("報告書.doc"));
            }
            // A child added to a parent that is already visible stays hidden until it is shown
            // itself.
            panel->show();
            rows.push_back(panel);
        }
    }
}
BENCHMARK(BM_BareWidgets)->Unit(benchmark::kMicrosecond);

// The open dialog of a folder of 10,000 lists, from the search to its first frame: what
// the open command does before the dialog waits for the user.
void BM_OpenDialog10000(benchmark::State& state) {
    Installation installation(25);
    TfrmMain& main = installation.Main();
    const std::string dir = main.State.InstallDir;
    for (int i = 0; i < 10000; ++i) {
        // 7919 and 100000 have no common factor, so the 10,000 numbers all differ and copy_file
        // never meets an existing target. For example, 1 gives List7919.pwl, 2 gives list15838.pwl
        // and 13 gives List2947.pwl (102947 % 100000).
        const unsigned scrambled = static_cast<unsigned>(i) * 7919u % 100000u;
        std::filesystem::copy_file(dir + "/bench.pwl", dir + (i % 2 ? "/List" : "/list") +
                                                           std::to_string(scrambled) + ".pwl");
    }
    for (auto _ : state) {
        // A new dialog for each pass, so its construction and destruction are timed along with the
        // folder search.
        TdlgOpen dialog(main, installation.Platform(), main.State);
        for (const std::string& name : store::FindListFiles(dir))
            dialog.AddName(name);
        benchmark::DoNotOptimize(dialog.Count());
        dialog.Preselect(main.State.CurrentListName);
        dialog.SetHorizontalExtent();
        dialog.show();
        // grab() renders the dialog into a pixmap before it returns, so no event loop has to run
        // for the frame.
        dialog.grab(); // its first frame
        dialog.hide();
    }
}
BENCHMARK(BM_OpenDialog10000)->Unit(benchmark::kMicrosecond);

// The start's choice among 10,000 lists with no default: the first name in the
// windows' order.
void BM_FirstListName10000(benchmark::State& state) {
    // The names exist only in memory, so no disk access is timed. Odd numbers get a capital L and
    // even ones a small one, which makes the order depend on how case is treated.
    std::vector<std::string> names;
    for (int i = 0; i < 10000; ++i) {
        const unsigned scrambled = static_cast<unsigned>(i) * 7919u % 100000u;
        names.push_back(std::string(i % 2 ? "List" : "list") + std::to_string(scrambled) + ".pwl");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(FirstListName(names));
}
BENCHMARK(BM_FirstListName10000)->Unit(benchmark::kMicrosecond);

void BM_AddCommand(benchmark::State& state) {
    Installation installation(24);
    for (auto _ : state) {
        // Filling the panel is inside the timing here, whereas BM_ReviseCommand does it once
        // before its loop.
        installation.Enter(25);
        installation.Main().DataAdd1Execute();
        state.PauseTiming();
        // A file name of length 0 marks a slot as free, so the next pass can add number 25 again.
        // This changes only the list in memory, not the file or the rows on show.
        installation.Main().State.DocList[24].DocFilename.Len = 0;
        installation.Platform().messages.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddCommand)->Unit(benchmark::kMicrosecond);

void BM_ReviseCommand(benchmark::State& state) {
    Installation installation(25);
    // Number 5 is slot 4, one of the 25 in use, so there is a registration to revise.
    installation.Enter(5);
    for (auto _ : state) {
        installation.Main().DataRevise1Execute();
        installation.Platform().messages.clear();
    }
}
BENCHMARK(BM_ReviseCommand)->Unit(benchmark::kMicrosecond);

void BM_DeleteCommand(benchmark::State& state) {
    Installation installation(25);
    TfrmMain& main = installation.Main();
    // A copy of the whole list by value, from which each pass gets back the registration that the
    // previous one deleted.
    const store::TDocList full = main.State.DocList;
    for (auto _ : state) {
        state.PauseTiming();
        main.State.DocList = full;
        // The rows have to be rebuilt from the restored list before RowPanels[24] is used, since
        // the previous pass deleted that registration.
        main.DataListRefresh1Execute();
        // A row's selection is held in its panel's Window colour, so setting SelectedColor selects
        // the 25th row without a click. Doing this before the refresh would colour a panel of the
        // old rows.
        main.RowPanels[24]->setPalette([&] {
            QPalette p = main.RowPanels[24]->palette();
            p.setColor(QPalette::Window, TfrmMain::SelectedColor);
            return p;
        }());
        // The command asks before it deletes, so the OK is queued beforehand, one for each pass.
        installation.Platform().answers.push_back(platform::Answer::Ok);
        installation.Platform().messages.clear();
        state.ResumeTiming();
        // Only the delete itself is timed; restoring, selecting and queueing the answer happen
        // while the clock is paused.
        main.PopupDocDelete1Execute();
    }
}
BENCHMARK(BM_DeleteCommand)->Unit(benchmark::kMicrosecond);

} // namespace
