#include "ui/Find.h"

#include "platform/Placement.h"
#include "ui/Export.h"
#include "ui/MainMessages.h"
#include "ui/MainState.h"
#include "ui/Window.h"
#include "ui_Find.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCompleter>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QTableView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// The main window's property that keeps the find window's frame place and size for the run.
static constexpr char kFindPlace[] = "papyrellFindPlace";

// ---------------------------------------------------------------- the search thread

// One thread that runs the searches in turn. A new search makes the one that runs stop
// before its next list; the lists read stay known, so that typing on costs only the
// lists that changed. The window never waits for the thread: a list on a share can stall
// a read for as long as the share is away. The thread keeps what it works on and ends by
// itself once its window has gone.
class TFindRunner {
public:
    struct Request {
        int generation = 0;
        std::string installDir;
        std::optional<std::string> onlyList; // the list in use; all lists when none
        store::SearchQuery query;
        bool prepareOnly = false;
    };

    TFindRunner(TfrmFind& window, store::ListSearcher::Fold fold)
        : shared_(std::make_shared<Shared>(window, std::move(fold))) {
        std::thread(Run, shared_).detach();
    }
    ~TFindRunner() {
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->stop = true;
            shared_->window = nullptr; // no report is posted from here on
        }
        shared_->current = -1;
        shared_->wake.notify_one();
    }
    TFindRunner(const TFindRunner&) = delete;
    TFindRunner& operator=(const TFindRunner&) = delete;

    void Start(Request request) {
        shared_->current = request.generation;
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->pending = std::move(request);
        }
        shared_->wake.notify_one();
    }
    void Cancel(int generation) { shared_->current = generation; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto Interval = std::chrono::milliseconds(30);

    // What the window and the thread share; the last of the two to let go frees it.
    struct Shared {
        Shared(TfrmFind& w, store::ListSearcher::Fold fold)
            : window(&w), searcher(std::move(fold)) {}
        std::mutex mutex;
        std::condition_variable wake;
        std::optional<Request> pending;
        bool stop = false;
        TfrmFind* window; // under mutex; none once the window has gone
        std::atomic<int> current{0};
        store::ListSearcher searcher; // the thread's alone
    };

    static void Run(std::shared_ptr<Shared> shared) {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(shared->mutex);
                shared->wake.wait(lock, [&] { return shared->stop || shared->pending; });
                if (shared->stop)
                    return;
                request = std::move(*shared->pending);
                shared->pending.reset();
            }
            try {
                RunOne(*shared, request);
            } catch (const std::exception&) {
                // Nothing found is what the window shows; no list is touched either way.
                Post(*shared, request.generation,
                     [](TfrmFind& w, int g) { w.TakeEnd(g, store::SearchOutcome{}); });
            }
        }
    }

    static void RunOne(Shared& shared, const Request& request) {
        const int generation = request.generation;
        store::ListSet one;
        if (request.onlyList && !request.onlyList->empty())
            one.names = {*request.onlyList};
        const store::ListSet& lists =
            request.onlyList ? one : shared.searcher.ListsOf(request.installDir);
        const int total = static_cast<int>(lists.names.size());
        auto lastReport = Clock::now();
        const auto goOn = [&](int done) {
            if (shared.current != generation)
                return false;
            if (Clock::now() - lastReport >= Interval) {
                lastReport = Clock::now();
                Post(shared, generation,
                     [done, total](TfrmFind& w, int g) { w.TakeProgress(g, done, total); });
            }
            return true;
        };
        if (request.prepareOnly) {
            shared.searcher.Prepare(request.installDir, lists, goOn);
            return;
        }
        auto batch = std::make_shared<std::vector<store::SearchHit>>();
        bool first = true;
        auto lastFlush = Clock::now();
        const auto flush = [&] {
            if (batch->empty())
                return;
            Post(shared, generation,
                 [batch](TfrmFind& w, int g) { w.TakeHits(g, std::move(*batch)); });
            batch = std::make_shared<std::vector<store::SearchHit>>();
            first = false;
            lastFlush = Clock::now();
        };
        const store::SearchOutcome outcome = shared.searcher.Search(
            request.installDir, lists, request.query,
            [&](std::vector<store::SearchHit>&& hits) {
                std::move(hits.begin(), hits.end(), std::back_inserter(*batch));
                // The first results go at once, the others in a few batches a second.
                if (first || Clock::now() - lastFlush >= Interval)
                    flush();
            },
            goOn);
        if (outcome.cancelled)
            return;
        flush();
        Post(shared, generation, [outcome](TfrmFind& w, int g) { w.TakeEnd(g, outcome); });
    }

    // Queued to the window: it runs on the window thread, and never after the window,
    // whose going takes its queued reports with it.
    template <class F> static void Post(Shared& shared, int generation, F f) {
        const std::lock_guard lock(shared.mutex);
        if (TfrmFind* window = shared.window)
            QMetaObject::invokeMethod(
                window, [window, generation, f] { f(*window, generation); }, Qt::QueuedConnection);
    }

    std::shared_ptr<Shared> shared_;
};

// ---------------------------------------------------------------- the queries of the run

TFindHistory& TFindHistory::Of(QWidget& mainWindow) {
    auto* history = mainWindow.findChild<TFindHistory*>(QString(), Qt::FindDirectChildrenOnly);
    return history ? *history : *new TFindHistory(&mainWindow);
}

QString TFindHistory::Last() const {
    const QStringList queries = Queries();
    return queries.isEmpty() ? QString() : queries.constFirst();
}

void TFindHistory::Add(const QString& query) {
    if (query.trimmed().isEmpty())
        return;
    QStringList queries = Queries();
    queries.removeAll(query);
    queries.prepend(query);
    while (queries.size() > Kept)
        queries.removeLast();
    model_.setStringList(queries);
}

// ---------------------------------------------------------------- the window

TfrmFind::TfrmFind(QWidget& mainWindow, platform::Platform& platform, const TMainState& state,
                   Actions actions, QColor missingColour, store::ListSearcher::Fold fold)
    : QWidget(&mainWindow, Qt::Window), ui(std::make_unique<Ui::TfrmFind>()),
      mainWindow_(mainWindow), platform_(platform), state_(state), actions_(std::move(actions)),
      history_(TFindHistory::Of(mainWindow)), model_(new TFoundModel(missingColour, this)) {
    ui->setupUi(this);
    setFont(FormFont(12));
    // Larger for longer results, never smaller than the form.
    setMinimumSize(size());
    setAttribute(Qt::WA_DeleteOnClose);

    QTableView* grid = ui->grdResults;
    grid->setModel(model_);
    grid->setItemDelegate(new THighlightDelegate(shownWords_, shownKanaEqual_, grid));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(18);
    grid->horizontalHeader()->setHighlightSections(false);
    FitColumns();
    grid->installEventFilter(this);
    ui->edtFindText->installEventFilter(this);
    auto* recent = new QCompleter(&history_.Model(), ui->edtFindText);
    recent->setCaseSensitivity(Qt::CaseInsensitive);
    ui->edtFindText->setCompleter(recent);

    progressDelay_.setSingleShot(true);
    connect(&progressDelay_, &QTimer::timeout, this, [this] {
        if (searching_)
            ui->prgFind->show();
    });

    ConnectHandler(ui->edtFindText, &QLineEdit::textChanged, this, &TfrmFind::edtFindTextChange);
    ConnectHandler(ui->rdbAllLists, &QRadioButton::toggled, this, &TfrmFind::edtFindTextChange);
    ConnectHandler(ui->chkKanaEqual, &QCheckBox::toggled, this, &TfrmFind::edtFindTextChange);
    ConnectHandler(grid, &QTableView::doubleClicked, this, &TfrmFind::grdResultsDblClick);
    ConnectHandler(ui->btnOpenDoc, &QPushButton::clicked, this, &TfrmFind::btnOpenDocClick);
    ConnectHandler(ui->btnExportCsv, &QPushButton::clicked, this, &TfrmFind::btnExportCsvClick);
    ConnectHandler(ui->btnFindClose, &QPushButton::clicked, this, &TfrmFind::close);

    runner_ = std::make_unique<TFindRunner>(*this, std::move(fold));
    // The last query of the run is searched again; without one the lists are read while
    // the user starts to type, so that the first search finds them at hand.
    ui->edtFindText->setText(history_.Last());
    if (ui->edtFindText->text().isEmpty())
        runner_->Start({generation_, state_.InstallDir, std::nullopt, {}, true});
}

TfrmFind::~TfrmFind() {
    runner_.reset(); // before the controls its reports reach go
}

void TfrmFind::FitColumns() {
    // Every heading whole, the folder taking what is left: no part of the table lies
    // beyond its right edge, with or without the vertical scroll bar.
    QTableView* grid = ui->grdResults;
    QHeaderView* header = grid->horizontalHeader();
    const int widths[] = {100, 50, 150, 80, 200};
    for (int c = 0; c < TFoundModel::FolderColumn; ++c)
        grid->setColumnWidth(c, std::max(widths[c], header->sectionSizeHint(c)));
    header->setStretchLastSection(true);
}

void TfrmFind::FocusText() {
    ui->edtFindText->setFocus();
    ui->edtFindText->selectAll();
}

void TfrmFind::closeEvent(QCloseEvent* event) {
    // Deleted later: by then the find command makes a new window, not this one again.
    setObjectName(QStringLiteral("TfrmFindClosed"));
    history_.Add(ui->edtFindText->text());
    runner_->Cancel(++generation_);
    // The next window of this run opens where the user left this one, at its size.
    mainWindow_.setProperty(kFindPlace, QRect(platform::placement::Frame(*this).topLeft(), size()));
    QWidget::closeEvent(event);
}

void TfrmFind::PlaceBesideMainWindow(const QRect& keepFree) {
    const QRect kept = mainWindow_.property(kFindPlace).toRect();
    if (kept.isValid()) {
        resize(kept.size());
        platform::placement::PlaceFrame(*this, kept.topLeft());
        return;
    }
    // The main window's frame as the window manager has it when the extents come.
    platform::placement::PlaceFrame(*this, [this, keepFree](QSize frame) {
        return platform::placement::Beside(platform::placement::Frame(mainWindow_), keepFree, frame,
                                           platform::placement::WorkArea(mainWindow_))
            .topLeft();
    });
}

void TfrmFind::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The results take what the window grows by; the line below them stays at the bottom,
    // its buttons at the right.
    const QSize grown = size() - minimumSize();
    ui->grdResults->resize(740 + grown.width(), 252 + grown.height());
    ui->lblFindStatus->move(10, 332 + grown.height());
    ui->prgFind->move(320, 330 + grown.height());
    ui->btnOpenDoc->move(540 + grown.width(), 328 + grown.height());
    ui->btnFindClose->move(650 + grown.width(), 328 + grown.height());
}

void TfrmFind::Message(const QString& text) {
    platform_.ShowMessage(this, text, MessagePointOf(*this));
}

void TfrmFind::edtFindTextChange() {
    ++generation_;
    runner_->Cancel(generation_);
    // The results shown stay until the new search has its first ones: no empty frame
    // comes between the two.
    stale_ = true;
    progressDelay_.stop();
    ui->prgFind->hide();
    words_ = QueryWords(ui->edtFindText->text());
    kanaEqual_ = ui->chkKanaEqual->isChecked();
    outcome_ = {};
    searching_ = !words_.empty();
    if (!searching_)
        ShowNewResults();
    if (searching_) {
        TFindRunner::Request request{
            generation_, state_.InstallDir, std::nullopt, {words_, kanaEqual_}, false};
        if (ui->rdbCurrentList->isChecked())
            request.onlyList = state_.CurrentListName;
        progressDelay_.start(500);
        runner_->Start(std::move(request));
    }
    ShowStatus();
}

void TfrmFind::TakeHits(int generation, std::vector<store::SearchHit> hits) {
    if (generation != generation_)
        return;
    outcome_.hits += static_cast<int>(hits.size());
    ShowNewResults();
    model_->Append(std::move(hits));
    ShowStatus();
}

void TfrmFind::ShowNewResults() {
    if (!stale_)
        return;
    stale_ = false;
    shownWords_ = words_;
    shownKanaEqual_ = kanaEqual_;
    model_->Clear();
}

void TfrmFind::TakeProgress(int generation, int done, int total) {
    if (generation != generation_ || !searching_)
        return;
    ui->prgFind->setRange(0, std::max(1, total));
    ui->prgFind->setValue(done);
}

void TfrmFind::TakeEnd(int generation, store::SearchOutcome outcome) {
    if (generation != generation_ || !searching_)
        return;
    searching_ = false;
    progressDelay_.stop();
    ui->prgFind->hide();
    outcome_ = outcome;
    ShowNewResults();
    ShowStatus();
}

void TfrmFind::ShowStatus() {
    QString status;
    if (!words_.empty()) {
        status = QString::number(outcome_.hits) + QStringLiteral(" 件");
        if (searching_)
            status += QStringLiteral("  検索中・・・");
        if (outcome_.unreadable > 0)
            status += QStringLiteral("    読めないリスト: ") +
                      QString::number(outcome_.unreadable) + QStringLiteral(" 個");
    }
    ui->lblFindStatus->setText(status);
}

int TfrmFind::SelectedRow() const {
    const QModelIndexList rows = ui->grdResults->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void TfrmFind::UseResult(const std::function<void(const store::SearchHit&)>& action, int row) {
    history_.Add(ui->edtFindText->text());
    if (action)
        action(store::SearchHit(model_->Hit(row)));
}

void TfrmFind::grdResultsDblClick() {
    if (const int row = SelectedRow(); row >= 0)
        UseResult(actions_.show, row);
}

void TfrmFind::btnOpenDocClick() {
    const int row = SelectedRow();
    if (row < 0)
        return Message(kNoSelection);
    UseResult(actions_.open, row);
}

void TfrmFind::btnExportCsvClick() {
    std::vector<store::SearchHit> hits;
    for (int row = 0; row < model_->rowCount(); ++row)
        hits.push_back(model_->Hit(row));
    ExportFoundAsCsv(*this, platform_, state_, hits);
}

bool TfrmFind::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (watched == ui->grdResults && enter && plain) {
        RunHandler(this, [this] { grdResultsDblClick(); });
        return true;
    }
    if (watched != ui->edtFindText)
        return QWidget::eventFilter(watched, event);
    // Enter in the text takes the first result, as a search box does.
    if (enter && plain) {
        if (model_->rowCount() > 0 && !stale_) {
            ui->grdResults->selectRow(0);
            RunHandler(this, [this] { grdResultsDblClick(); });
        }
        return true;
    }
    const bool down = key->key() == Qt::Key_Down;
    // Down from the text goes to the results, the first one selected; with none, or
    // with Alt, it offers the queries of the run.
    if (down && plain && model_->rowCount() > 0) {
        ui->grdResults->setFocus();
        if (SelectedRow() < 0)
            ui->grdResults->selectRow(0);
        return true;
    }
    if (down && history_.Model().rowCount() > 0) {
        QCompleter* recent = ui->edtFindText->completer();
        recent->setCompletionPrefix(QString());
        recent->complete();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmFind::keyPressEvent(QKeyEvent* event) {
    // Escape from any control the window holds, as from a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)
        close();
    else
        QWidget::keyPressEvent(event);
}

bool HitStillShown(const store::SearchHit& hit, const TMainState& state, int rows) {
    using F = store::ListTexts;
    const auto same = [&](const auto& field, F::Field which) {
        return field.value() == hit.Text(which);
    };
    if (state.CurrentListName != hit.listName || hit.slot >= rows)
        return false;
    const store::TDocRecord& record = state.DocList[hit.slot];
    return same(record.DocFilename, F::FileName) && same(record.DocFolder, F::Folder) &&
           same(record.DocType, F::DocType) && same(record.DocMemo, F::Memo);
}

void ShowFindWindow(QWidget& mainWindow, const QRect& keepFree, platform::Platform& platform,
                    const TMainState& state, TfrmFind::Actions actions, QColor missingColour) {
    // One find window; a closed one is on its way out and renamed.
    auto* find =
        mainWindow.findChild<TfrmFind*>(QStringLiteral("TfrmFind"), Qt::FindDirectChildrenOnly);
    if (!find) {
        find = new TfrmFind(mainWindow, platform, state, std::move(actions), missingColour);
        find->PlaceBesideMainWindow(keepFree);
    }
    find->show();
    find->raise();
    find->activateWindow();
    find->FocusText();
}
