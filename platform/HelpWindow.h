// The in-program help: an HTML document with its contents (the headings that
// carry an id) and an index, beside the text.
#pragma once

#include <QRect>
#include <QString>
#include <QVector>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QSplitter;
class QTabWidget;
class QTextBrowser;
class QTreeWidget;
class QTreeWidgetItem;

namespace platform {

class HelpWindow : public QWidget {
public:
    // A window of its own that still belongs to parent, so it goes when parent goes.
    explicit HelpWindow(QWidget* parent);

    // Loads the file again on every call, then shows and raises the window. A file
    // that cannot be read is reported in the window itself. Where the document says
    // <code class="datadir">データ フォルダー</code>, it names dataFolder when given.
    // A window not yet shown opens beside its owner, clear of keepFree (a part of the
    // owner, all of it when not given) where the screen has room.
    void ShowFile(const QString& path, const QString& dataFolder = {}, const QRect& keepFree = {});

    // A place in the document: a heading of the contents or an entry of the index.
    struct Entry {
        QString text;
        QString anchor;
        int level = 0; // 1 to 3 for headings, 0 for index entries
    };

private:
    void PlaceBesideOwner(const QRect& keepFree);
    void WidenContentsPane();
    void Load(const QString& path, const QString& dataFolder);
    void ShowProblem(const QString& text);
    void FillContents(const QVector<Entry>& headings);
    void FillIndex(const QVector<Entry>& entries);
    void FilterIndex(const QString& text);
    void ChooseFirstIndexEntry();
    void GoTo(const QString& anchor);

    QSplitter* splitter_;
    QTabWidget* tabs_;
    QTreeWidget* contents_;
    QLineEdit* indexFilter_;
    QListWidget* index_;
    QTextBrowser* browser_;
};

} // namespace platform
