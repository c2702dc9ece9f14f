// The find window: every registration of every list (or of the list in use) whose texts
// hold all the words typed, found while the user types. The lists are read off the
// window thread and never written.
#pragma once

#include "platform/Platform.h"
#include "store/Search.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringView>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct TMainState;
namespace Ui {
class TfrmFind;
}

// A text as the search compares it: NFKC normalised and case folded (ｶﾀｶﾅ = カタカナ,
// ＡＢＣ = abc); hiragana and katakana are told apart or not when comparing.
QString FoldForSearch(QStringView text);
// The words of a query, folded as the texts are.
std::vector<std::u16string> QueryWords(const QString& query);
// The stretches of text (start, length) in which a word of words occurs, in order and
// never overlapping.
QList<QPair<int, int>> MatchSpans(const QString& text, const std::vector<std::u16string>& words,
                                  bool kanaEqual);

// The results: one row per registration found.
class TFoundModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { ListColumn, NoColumn, FileNameColumn, TypeColumn, MemoColumn, FolderColumn };
    explicit TFoundModel(QColor missingColour, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Clear();
    void Append(std::vector<store::SearchHit>&& hits);
    const store::SearchHit& Hit(int row) const { return rows_[static_cast<std::size_t>(row)].hit; }

private:
    struct Row {
        store::SearchHit hit;
        mutable signed char missing; // unknown (-1) until the row is first shown
    };
    QString Text(const Row& row, int column) const;

    QColor missingColour_;
    std::vector<Row> rows_;
};

// The hit's registration is still in its row of the list in use (rows of them shown),
// with the texts it was found by. Else kFoundDocChanged is what the user is told.
bool HitStillShown(const store::SearchHit& hit, const TMainState& state, int rows);
inline const QString kFoundDocChanged =
    QStringLiteral("検索した後で資料リストが変更されたため,その資料を表示できませ"
                   "ん.\r\n\r\nもう一度検索してください.");

class TFindRunner;

class TfrmFind : public QWidget {
    Q_OBJECT

public:
    // What the main window does with a result: show it in the entry panel as the open
    // dialog switches lists, or open its document as a row's double-click does.
    struct Actions {
        std::function<void(const store::SearchHit&)> show;
        std::function<void(const store::SearchHit&)> open;
    };

    TfrmFind(QWidget& mainWindow, platform::Platform& platform, const TMainState& state,
             Actions actions, QColor missingColour);
    ~TfrmFind() override;

    platform::Platform& Platform() const { return platform_; }

    TFoundModel* Results() const { return model_; }
    // Nothing is being searched (the last search ended or was cancelled).
    bool Idle() const { return !searching_; }

    // Before it is first shown: where the run's last find window was, else beside the main
    // window, clear of keepFree (its rows in sight, on the screen) where there is room.
    void PlaceBesideMainWindow(const QRect& keepFree);
    // The search text gets the keys, all of it selected.
    void FocusText();

public slots:
    void edtFindTextChange();
    void grdResultsDblClick();
    void btnOpenDocClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class TFindRunner;
    // Reports from the search thread; those of an older search are dropped.
    void TakeHits(int generation, std::vector<store::SearchHit> hits);
    void TakeProgress(int generation, int done, int total);
    void TakeEnd(int generation, store::SearchOutcome outcome);
    void ShowStatus();
    // The results of an earlier query make room for those of the last one.
    void ShowNewResults();
    int SelectedRow() const;
    void Message(const QString& text);

    std::unique_ptr<Ui::TfrmFind> ui;
    QWidget& mainWindow_;
    platform::Platform& platform_;
    const TMainState& state_;
    Actions actions_;
    TFoundModel* model_;
    std::unique_ptr<TFindRunner> runner_;
    int generation_ = 0;
    bool searching_ = false;
    std::vector<std::u16string> words_; // of the last query
    bool kanaEqual_ = true;
    bool stale_ = false;                     // the rows shown are of an earlier query
    std::vector<std::u16string> shownWords_; // of the rows shown
    bool shownKanaEqual_ = true;
    store::SearchOutcome outcome_;
    QElapsedTimer started_;
    QTimer progressDelay_;
};

// The main window's one find window, made when it has none, brought up with its text to type in.
void ShowFindWindow(QWidget& mainWindow, const QRect& keepFree, platform::Platform& platform,
                    const TMainState& state, TfrmFind::Actions actions, QColor missingColour);
