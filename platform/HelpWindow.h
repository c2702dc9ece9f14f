// The in-program help: an HTML document with its contents (the headings that
// carry an id) and an index, beside the text.
#pragma once

#include <QString>
#include <QVector>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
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
    // that cannot be read is reported in the window itself.
    void ShowFile(const QString& path);

    // A place in the document: a heading of the contents or an entry of the index.
    struct Entry {
        QString text;
        QString anchor;
        int level = 0; // 1 to 3 for headings, 0 for index entries
    };

private:
    void Load(const QString& path);
    void ShowProblem(const QString& text);
    void FillContents(const QVector<Entry>& headings);
    void FillIndex(const QVector<Entry>& entries);
    void FilterIndex(const QString& text);
    void ChooseFirstIndexEntry();
    void GoTo(const QString& anchor);

    QTabWidget* tabs_;
    QTreeWidget* contents_;
    QLineEdit* indexFilter_;
    QListWidget* index_;
    QTextBrowser* browser_;
};

} // namespace platform
