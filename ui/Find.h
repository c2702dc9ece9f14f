// The find window: every registration of every list (or of the list in use) whose texts
// hold all the words typed, found while the user types. The lists are read off the
// window thread and never written.
#pragma once

#include "platform/Platform.h"
#include "store/Search.h"
#include "ui/FindResults.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringListModel>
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

// The hit's registration is still in its row of the list in use (rows of them shown),
// with the texts it was found by. Else kFoundDocChanged is what the user is told.
bool HitStillShown(const store::SearchHit& hit, const TMainState& state, int rows);
inline const QString kFoundDocChanged =
    QStringLiteral("検索した後で資料リストが変更されたため,その資料を表示できませ"
                   "ん.\r\n\r\nもう一度検索してください.");

// The queries of this run, newest first; kept beside the main window, so that a find
// window opened again starts with the last one and offers the others.
class TFindHistory : public QObject {
    Q_OBJECT

public:
    static constexpr int Kept = 10;
    // The main window's one history, made when it has none.
    static TFindHistory& Of(QWidget& mainWindow);

    QStringList Queries() const { return model_.stringList(); }
    QString Last() const;
    // A query used: first, once; blank ones are not kept.
    void Add(const QString& query);
    QStringListModel& Model() { return model_; }

private:
    using QObject::QObject;
    QStringListModel model_;
};

class TFindRunner;

class TfrmFind : public QWidget {
    Q_OBJECT

public:
    // What the main window does with a result: show it in the entry panel as the open
    // dialog switches lists, or also open its document as a row's double-click does.
    struct Actions {
        std::function<void(const store::SearchHit&)> show;
        std::function<void(const store::SearchHit&)> open;
    };

    // fold is the search's, for tests to stand in for.
    TfrmFind(QWidget& mainWindow, platform::Platform& platform, const TMainState& state,
             Actions actions, QColor missingColour, store::ListSearcher::Fold fold = FoldForStore);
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
    void btnExportCsvClick();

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
    void FitColumns();
    int SelectedRow() const;
    // The action on the result of row, the query kept as used.
    void UseResult(const std::function<void(const store::SearchHit&)>& action, int row);
    void Message(const QString& text);

    std::unique_ptr<Ui::TfrmFind> ui;
    QWidget& mainWindow_;
    platform::Platform& platform_;
    const TMainState& state_;
    Actions actions_;
    TFindHistory& history_;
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
    QTimer progressDelay_;
};

// The main window's one find window, made when it has none, brought up with its text to type in.
void ShowFindWindow(QWidget& mainWindow, const QRect& keepFree, platform::Platform& platform,
                    const TMainState& state, TfrmFind::Actions actions, QColor missingColour);
