#include "ui/Find.h"

#include "platform/Codec.h"
#include "platform/Placement.h"
#include "ui/MainMessages.h"
#include "ui/MainState.h"
#include "ui/Window.h"
#include "ui_Find.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QStyledItemDelegate>
#include <QTableView>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <thread>

namespace {

// The main window's property that keeps the find window's frame place and size for the run.
constexpr char kFindPlace[] = "papyrellFindPlace";

std::u16string ToU16(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                          static_cast<std::size_t>(text.size()));
}

// A character that belongs to the one before it: a combining mark, or a voiced sound mark
// that NFKC joins to the kana before it (ｶﾞ = ガ).
bool JoinsPrevious(QChar c) {
    const auto cat = c.category();
    return cat == QChar::Mark_NonSpacing || cat == QChar::Mark_SpacingCombining ||
           cat == QChar::Mark_Enclosing || c == u'\uFF9E' || c == u'\uFF9F' || c.isLowSurrogate();
}

std::u16string FoldForStore(std::u16string_view text) {
    const QString folded = FoldForSearch(QStringView(reinterpret_cast<const QChar*>(text.data()),
                                                     static_cast<qsizetype>(text.size())));
    return ToU16(folded);
}

// The words found paint on a marker colour, in the text colour it was made for.
class THighlightDelegate : public QStyledItemDelegate {
public:
    THighlightDelegate(const std::vector<std::u16string>& words, const bool& kanaEqual,
                       QObject* parent)
        : QStyledItemDelegate(parent), words_(words), kanaEqual_(kanaEqual) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

        const QRect area =
            style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget).adjusted(3, 0, -3, 0);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor ink = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        painter->save();
        painter->setClipRect(area);
        painter->setFont(opt.font);
        const QFontMetrics metrics(opt.font);
        int x = area.left();
        int at = 0;
        const auto draw = [&](int start, int length, bool marked) {
            if (length <= 0)
                return;
            const QString piece = text.mid(start, length);
            const int width = metrics.horizontalAdvance(piece);
            const QRect box(x, area.top(), width, area.height());
            if (marked) {
                painter->fillRect(box.adjusted(0, 1, 0, -1), QColor(255, 221, 64));
                painter->setPen(Qt::black);
            } else {
                painter->setPen(ink);
            }
            painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, piece);
            x += width;
        };
        for (const auto& [start, length] : MatchSpans(text, words_, kanaEqual_)) {
            draw(at, start - at, false);
            draw(start, length, true);
            at = start + length;
        }
        draw(at, static_cast<int>(text.size()) - at, false);
        painter->restore();
    }

private:
    const std::vector<std::u16string>& words_;
    const bool& kanaEqual_;
};

} // namespace

QString FoldForSearch(QStringView text) {
    return text.toString().normalized(QString::NormalizationForm_KC).toCaseFolded();
}

std::vector<std::u16string> QueryWords(const QString& query) {
    return store::SplitWords(ToU16(FoldForSearch(query)));
}

QList<QPair<int, int>> MatchSpans(const QString& text, const std::vector<std::u16string>& words,
                                  bool kanaEqual) {
    // Each character with what joins it is folded on its own, so that a place in the
    // folded text leads back to the characters it came from.
    std::u16string folded;
    std::vector<int> from; // for each unit of folded, the index of its character in text
    std::vector<int> ends; // for each character start, where it ends in text
    for (int i = 0; i < text.size();) {
        int end = i + 1;
        while (end < text.size() && JoinsPrevious(text[end]))
            ++end;
        const std::u16string piece = ToU16(FoldForSearch(QStringView(text).mid(i, end - i)));
        folded += piece;
        from.insert(from.end(), piece.size(), i);
        ends.resize(static_cast<std::size_t>(end), end);
        std::fill(ends.begin() + i, ends.end(), end);
        i = end;
    }
    std::vector<bool> marked(static_cast<std::size_t>(text.size()), false);
    for (const std::u16string& word : words) {
        for (std::size_t at = 0; !word.empty() && at < folded.size();) {
            const std::size_t found =
                store::FindWord(std::u16string_view(folded).substr(at), word, kanaEqual);
            if (found == std::u16string::npos)
                break;
            const std::size_t first = at + found;
            const std::size_t last = first + word.size() - 1;
            const int start = from[first];
            const int stop = ends[static_cast<std::size_t>(from[last])];
            std::fill(marked.begin() + start, marked.begin() + stop, true);
            at = first + 1;
        }
    }
    QList<QPair<int, int>> spans;
    for (int i = 0; i < text.size();) {
        if (!marked[static_cast<std::size_t>(i)]) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < text.size() && marked[static_cast<std::size_t>(i)])
            ++i;
        spans.append({start, i - start});
    }
    return spans;
}

// ---------------------------------------------------------------- results

TFoundModel::TFoundModel(QColor missingColour, QObject* parent)
    : QAbstractTableModel(parent), missingColour_(missingColour) {}

int TFoundModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TFoundModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 6; }

QString TFoundModel::Text(const Row& row, int column) const {
    using F = store::ListTexts;
    const store::SearchHit& hit = row.hit;
    switch (column) {
    case ListColumn:
        return codec::Decode(hit.listName);
    case NoColumn:
        return QString::number(hit.DocNo());
    case FileNameColumn:
        return codec::Decode(hit.Text(F::FileName));
    case TypeColumn:
        return codec::Decode(hit.Text(F::DocType));
    case MemoColumn:
        return codec::Decode(hit.Text(F::Memo));
    case FolderColumn:
        return codec::Decode(hit.Text(F::Folder));
    default:
        return {};
    }
}

QVariant TFoundModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Decoded when shown: a search may find a quarter of a million registrations.
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return Text(row, index.column());
    case Qt::TextAlignmentRole:
        return index.column() == NoColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                          : QVariant();
    case Qt::ForegroundRole:
    case Qt::ToolTipRole:
        if (index.column() != FileNameColumn)
            return {};
        // Looked at only for the rows shown: a document that is gone is marked as in the rows.
        if (row.missing < 0) {
            const std::string path = row.hit.Text(store::ListTexts::Folder) + "/" +
                                     row.hit.Text(store::ListTexts::FileName);
            row.missing = store::FileExists(codec::ToFs(codec::Decode(path))) ? 0 : 1;
        }
        if (!row.missing)
            return {};
        return role == Qt::ForegroundRole ? QVariant(missingColour_) : QVariant(kMissingTip);
    default:
        return {};
    }
}

QVariant TFoundModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const titles[] = {"資料リスト", "資料No.",    "資料のファイル名",
                                         "資料の種類", "資料の説明", "ディレクトリ"};
    return section >= 0 && section < 6 ? QString::fromUtf8(titles[section]) : QVariant();
}

void TFoundModel::Clear() {
    // An empty table is not drawn again: the first frame after a key is that of results.
    if (rows_.empty())
        return;
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TFoundModel::Append(std::vector<store::SearchHit>&& hits) {
    if (hits.empty())
        return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(hits.size()) - 1);
    rows_.reserve(rows_.size() + hits.size());
    for (store::SearchHit& hit : hits)
        rows_.push_back(Row{std::move(hit), -1});
    endInsertRows();
}

// ---------------------------------------------------------------- the search thread

// One thread that runs the searches in turn. A new search makes the one that runs stop
// before its next list; the lists read stay known, so that typing on costs only the
// lists that changed.
class TFindRunner {
public:
    struct Request {
        int generation = 0;
        std::string installDir;
        std::optional<std::string> onlyList; // the list in use; all lists when none
        store::SearchQuery query;
        bool prepareOnly = false;
    };

    explicit TFindRunner(TfrmFind& window) : window_(window), thread_([this] { Run(); }) {}
    ~TFindRunner() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        current_ = -1;
        wake_.notify_one();
        thread_.join();
    }

    void Start(Request request) {
        current_ = request.generation;
        {
            const std::lock_guard lock(mutex_);
            pending_ = std::move(request);
        }
        wake_.notify_one();
    }
    void Cancel(int generation) { current_ = generation; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr auto Interval = std::chrono::milliseconds(30);

    void Run() {
        for (;;) {
            Request request;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || pending_; });
                if (stop_)
                    return;
                request = std::move(*pending_);
                pending_.reset();
            }
            try {
                RunOne(request);
            } catch (const std::exception&) {
                // Nothing found is what the window shows; no list is touched either way.
                Post(request.generation,
                     [](TfrmFind& w, int g) { w.TakeEnd(g, store::SearchOutcome{}); });
            }
        }
    }

    void RunOne(const Request& request) {
        const int generation = request.generation;
        const std::vector<std::string> names =
            request.onlyList ? (request.onlyList->empty() ? std::vector<std::string>{}
                                                          : std::vector{*request.onlyList})
                             : ListNames(request.installDir);
        const int total = static_cast<int>(names.size());
        auto lastReport = Clock::now();
        const auto goOn = [&](int done) {
            if (current_ != generation)
                return false;
            if (Clock::now() - lastReport >= Interval) {
                lastReport = Clock::now();
                Post(generation,
                     [done, total](TfrmFind& w, int g) { w.TakeProgress(g, done, total); });
            }
            return true;
        };
        if (request.prepareOnly) {
            searcher_.Prepare(request.installDir, names, goOn);
            return;
        }
        auto batch = std::make_shared<std::vector<store::SearchHit>>();
        bool first = true;
        auto lastFlush = Clock::now();
        const auto flush = [&] {
            if (batch->empty())
                return;
            Post(generation, [batch](TfrmFind& w, int g) { w.TakeHits(g, std::move(*batch)); });
            batch = std::make_shared<std::vector<store::SearchHit>>();
            first = false;
            lastFlush = Clock::now();
        };
        const store::SearchOutcome outcome = searcher_.Search(
            request.installDir, names, request.query,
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
        Post(generation, [outcome](TfrmFind& w, int g) { w.TakeEnd(g, outcome); });
    }

    // The names of the lists, read again only when the folder changed.
    const std::vector<std::string>& ListNames(const std::string& installDir) {
        struct stat info {};
        const bool known = ::stat(installDir.c_str(), &info) == 0;
        const auto ns = [](const timespec& t) {
            return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
        };
        const std::int64_t stamp[] = {static_cast<std::int64_t>(info.st_ino), ns(info.st_mtim),
                                      ns(info.st_ctim)};
        const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                     std::chrono::system_clock::now().time_since_epoch())
                                     .count();
        if (known && namesSettled_ && installDir == namesDir_ &&
            std::equal(std::begin(stamp), std::end(stamp), namesStamp_))
            return names_;
        names_ = store::FindListFiles(installDir);
        std::sort(names_.begin(), names_.end());
        namesDir_ = installDir;
        std::copy(std::begin(stamp), std::end(stamp), namesStamp_);
        // As with the lists: a change in the same tick of the file clock would not show.
        namesSettled_ = known && now - stamp[1] > 100'000'000 && now - stamp[2] > 100'000'000;
        return names_;
    }

    template <class F> void Post(int generation, F f) {
        TfrmFind* window = &window_;
        // Queued to the window: it runs on the window thread, and never after the window.
        QMetaObject::invokeMethod(
            window, [window, generation, f] { f(*window, generation); }, Qt::QueuedConnection);
    }

    TfrmFind& window_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool stop_ = false;
    std::atomic<int> current_{0};
    store::ListSearcher searcher_{FoldForStore};
    std::vector<std::string> names_;
    std::string namesDir_;
    std::int64_t namesStamp_[3] = {};
    bool namesSettled_ = false;
    std::thread thread_; // last: it starts at once and uses everything above
};

// ---------------------------------------------------------------- the window

TfrmFind::TfrmFind(QWidget& mainWindow, platform::Platform& platform, const TMainState& state,
                   Actions actions, QColor missingColour)
    : QWidget(&mainWindow, Qt::Window), ui(std::make_unique<Ui::TfrmFind>()),
      mainWindow_(mainWindow), platform_(platform), state_(state), actions_(std::move(actions)),
      model_(new TFoundModel(missingColour, this)) {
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
    const int widths[] = {100, 50, 150, 80, 200, 160};
    for (int c = 0; c < 6; ++c)
        grid->setColumnWidth(c, widths[c]);
    grid->installEventFilter(this);
    ui->edtFindText->installEventFilter(this);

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
    ConnectHandler(ui->btnFindClose, &QPushButton::clicked, this, &TfrmFind::close);

    runner_ = std::make_unique<TFindRunner>(*this);
    // Reads the lists while the user starts to type, so that the first search finds
    // them at hand.
    runner_->Start({generation_, state_.InstallDir, std::nullopt, {}, true});
}

TfrmFind::~TfrmFind() {
    runner_.reset(); // before the controls its reports reach go
}

void TfrmFind::FocusText() {
    ui->edtFindText->setFocus();
    ui->edtFindText->selectAll();
}

void TfrmFind::closeEvent(QCloseEvent* event) {
    // Deleted later: by then the find command makes a new window, not this one again.
    setObjectName(QStringLiteral("TfrmFindClosed"));
    runner_->Cancel(++generation_);
    // The next window of this run opens where the user left this one, at its size.
    mainWindow_.setProperty(kFindPlace, QRect(frameGeometry().topLeft(), size()));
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
        return platform::placement::Beside(mainWindow_.frameGeometry(), keepFree, frame,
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
        started_.start();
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

void TfrmFind::grdResultsDblClick() {
    const int row = SelectedRow();
    if (row >= 0 && actions_.show)
        actions_.show(store::SearchHit(model_->Hit(row)));
}

void TfrmFind::btnOpenDocClick() {
    const int row = SelectedRow();
    if (row < 0) {
        Message(kNoSelection);
        return;
    }
    if (actions_.open)
        actions_.open(store::SearchHit(model_->Hit(row)));
}

bool TfrmFind::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == ui->grdResults && enter && key->modifiers() == Qt::NoModifier) {
        RunHandler(this, [this] { grdResultsDblClick(); });
        return true;
    }
    // Down from the text goes to the results, the first one selected.
    if (watched == ui->edtFindText && key->key() == Qt::Key_Down && model_->rowCount() > 0) {
        ui->grdResults->setFocus();
        if (SelectedRow() < 0)
            ui->grdResults->selectRow(0);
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
