#include "platform/HelpWindow.h"

#include "platform/Layout.h"
#include "platform/Placement.h"

#include "platform/SmallFile.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <limits>

namespace platform {
namespace {

const QString kIndexAnchor = QStringLiteral("index");
// Where the document names the folder of the lists: the one this run uses goes there.
const QString kDataFolder = QStringLiteral("<code class=\"datadir\">データ フォルダー</code>");
// Where the document says that the data folder is on a network or FUSE file system.
const QString kSharedFolder = QStringLiteral("<span class=\"sharedfolder\"></span>");
constexpr int kAnchorRole = Qt::UserRole;

// Qt's HTML import turns an id attribute into an anchor name on the element's first fragment.
QString AnchorOf(const QTextBlock& block) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QStringList names = it.fragment().charFormat().anchorNames();
        if (!names.isEmpty())
            return names.first();
    }
    return {};
}

int HeadingLevel(const QTextBlock& block) { return block.blockFormat().headingLevel(); }

QVector<HelpWindow::Entry> Headings(const QTextDocument& document) {
    QVector<HelpWindow::Entry> headings;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int level = HeadingLevel(block);
        const QString anchor = AnchorOf(block);
        if (level >= 1 && level <= 3 && !anchor.isEmpty())
            headings.push_back({block.text().simplified(), anchor, level});
    }
    return headings;
}

// The links to places in the document that follow the heading with the id "index",
// up to the next heading of the same or a higher rank.
QVector<HelpWindow::Entry> IndexSection(const QTextDocument& document) {
    QTextBlock block = document.begin();
    while (block.isValid() && !(HeadingLevel(block) > 0 && AnchorOf(block) == kIndexAnchor))
        block = block.next();
    if (!block.isValid())
        return {};
    const int sectionLevel = HeadingLevel(block);

    QVector<HelpWindow::Entry> entries;
    for (block = block.next(); block.isValid(); block = block.next()) {
        const int level = HeadingLevel(block);
        if (level > 0 && level <= sectionLevel)
            break;
        QString href; // of the link the previous fragment belonged to
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            const QString target = format.isAnchor() ? format.anchorHref() : QString();
            // One link split into fragments by its formatting is still one entry.
            if (target.startsWith(u'#') && target.size() > 1) {
                if (target == href)
                    entries.back().text += it.fragment().text();
                else
                    entries.push_back({it.fragment().text(), target.mid(1), 0});
            }
            href = target;
        }
    }
    for (auto& entry : entries)
        entry.text = entry.text.simplified();
    return entries;
}

} // namespace

void HelpWindow::PlaceBesideOwner(const QRect& keepFree) {
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner)
        return;
    placement::PlaceFrame(*this, [this, owner = QPointer<QWidget>(owner), keepFree](QSize frame) {
        const QRect ownerFrame = owner ? placement::Frame(*owner) : QRect();
        const QRect free = keepFree.isNull() ? ownerFrame : keepFree;
        return placement::Beside(ownerFrame, free, frame, placement::WorkArea(*this)).topLeft();
    });
}

HelpWindow::HelpWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), tabs_(new QTabWidget), contents_(new QTreeWidget),
      indexFilter_(new QLineEdit), index_(new QListWidget), browser_(new QTextBrowser) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Papyrell ヘルプ"));
    resize(780, 560);

    tabs_->setObjectName(QStringLiteral("helpTabs"));
    contents_->setObjectName(QStringLiteral("helpContents"));
    contents_->setHeaderHidden(true);
    // Headings are read whole: the column is as wide as the longest and scrolls sideways.
    contents_->setTextElideMode(Qt::ElideNone);
    contents_->header()->setStretchLastSection(false);
    contents_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tabs_->addTab(contents_, QStringLiteral("目次"));

    auto* indexPage = new QWidget;
    auto* indexLayout = new QVBoxLayout(indexPage);
    indexLayout->setContentsMargins(0, 0, 0, 0);
    indexFilter_->setObjectName(QStringLiteral("helpIndexFilter"));
    indexFilter_->setPlaceholderText(QStringLiteral("キーワードを入力"));
    indexFilter_->setClearButtonEnabled(true);
    index_->setObjectName(QStringLiteral("helpIndex"));
    indexLayout->addWidget(indexFilter_);
    indexLayout->addWidget(index_);
    tabs_->addTab(indexPage, QStringLiteral("索引"));

    browser_->setObjectName(QStringLiteral("helpBrowser"));
    browser_->setOpenExternalLinks(true);

    splitter_ = new QSplitter;
    auto* splitter = splitter_;
    splitter->addWidget(tabs_);
    splitter->addWidget(browser_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, 560});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    const auto goToItem = [this](QTreeWidgetItem* item) {
        GoTo(item->data(0, kAnchorRole).toString());
    };
    connect(contents_, &QTreeWidget::itemClicked, this, goToItem);
    connect(contents_, &QTreeWidget::itemActivated, this, goToItem);
    const auto goToEntry = [this](QListWidgetItem* item) {
        GoTo(item->data(kAnchorRole).toString());
    };
    connect(index_, &QListWidget::itemClicked, this, goToEntry);
    connect(index_, &QListWidget::itemActivated, this, goToEntry);
    connect(indexFilter_, &QLineEdit::textChanged, this, &HelpWindow::FilterIndex);
    connect(indexFilter_, &QLineEdit::returnPressed, this, &HelpWindow::ChooseFirstIndexEntry);
}

void HelpWindow::ShowFile(const QString& path, const QString& dataFolder, const QRect& keepFree) {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // Where the user has put it stays, as long as it is open.
    if (!isVisible())
        PlaceBesideOwner(keepFree);
    show();
    raise();
    activateWindow();
    // Loaded after show: the browser scrolls to an anchor only once it is visible.
    Load(path, dataFolder);
}

void HelpWindow::Load(const QString& path, const QString& dataFolder) {
    QString reason;
    const std::optional<QByteArray> bytes = ReadSmallFile(path, reason);
    if (!bytes) {
        ShowProblem(QStringLiteral("ヘルプファイル %1 を開けません: %2")
                        .arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    // Pictures and links of the document are relative to its folder.
    const QString folder = QFileInfo(path).absolutePath();
    browser_->setSearchPaths({folder});
    browser_->document()->setBaseUrl(QUrl::fromLocalFile(folder + u'/'));
    QString html = QString::fromUtf8(*bytes);
    if (!dataFolder.isEmpty())
        html.replace(kDataFolder, QStringLiteral("<code class=\"datadir\">") +
                                      QDir::toNativeSeparators(dataFolder).toHtmlEscaped() +
                                      QStringLiteral("</code>"));
    if (const QString line = layout::SharedFolderLine(dataFolder); !line.isEmpty())
        html.replace(kSharedFolder, QStringLiteral("<b class=\"sharedfolder\">") +
                                        line.toHtmlEscaped() + QStringLiteral("</b>"));
    browser_->setHtml(html);

    const QVector<Entry> headings = Headings(*browser_->document());
    const QVector<Entry> indexEntries = IndexSection(*browser_->document());
    FillContents(headings);
    FillIndex(indexEntries.isEmpty() ? headings : indexEntries);
}

void HelpWindow::ShowProblem(const QString& text) {
    FillContents({});
    FillIndex({});
    browser_->setPlainText(text);
}

void HelpWindow::FillContents(const QVector<Entry>& headings) {
    contents_->clear();
    // The item last made at each level: a heading goes under the nearest one above its level.
    std::array<QTreeWidgetItem*, 4> last{};
    for (const Entry& heading : headings) {
        QTreeWidgetItem* parent = nullptr;
        for (int level = heading.level - 1; level >= 1 && !parent; --level)
            parent = last[static_cast<std::size_t>(level)];
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(contents_);
        item->setText(0, heading.text);
        item->setToolTip(0, heading.text);
        item->setData(0, kAnchorRole, heading.anchor);
        last[static_cast<std::size_t>(heading.level)] = item;
        for (std::size_t deeper = static_cast<std::size_t>(heading.level) + 1; deeper < last.size();
             ++deeper)
            last[deeper] = nullptr;
    }
    contents_->expandAll();
    WidenContentsPane();
}

void HelpWindow::WidenContentsPane() {
    const QList<int> sizes = splitter_->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total <= 0)
        return;
    contents_->resizeColumnToContents(0);
    // Room for the frames of the tab page and the tree, a vertical scroll bar and a little air.
    const int frames = 2 * contents_->frameWidth() +
                       2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth) +
                       contents_->verticalScrollBar()->sizeHint().width() + 8;
    const int needed = contents_->columnWidth(0) + frames;
    // The text keeps at least half; beyond that the contents pane scrolls sideways.
    const int wanted = std::max(sizes.value(0), std::min(needed, total / 2));
    splitter_->setSizes({wanted, total - wanted});
}

void HelpWindow::FillIndex(const QVector<Entry>& entries) {
    index_->clear();
    for (const Entry& entry : entries) {
        auto* item = new QListWidgetItem(entry.text, index_);
        item->setData(kAnchorRole, entry.anchor);
    }
    FilterIndex(indexFilter_->text());
}

void HelpWindow::FilterIndex(const QString& text) {
    const QString wanted = text.trimmed();
    for (int row = 0; row < index_->count(); ++row) {
        QListWidgetItem* item = index_->item(row);
        item->setHidden(!item->text().contains(wanted, Qt::CaseInsensitive));
    }
}

void HelpWindow::ChooseFirstIndexEntry() {
    for (int row = 0; row < index_->count(); ++row) {
        QListWidgetItem* item = index_->item(row);
        if (!item->isHidden()) {
            index_->setCurrentItem(item);
            GoTo(item->data(kAnchorRole).toString());
            return;
        }
    }
}

void HelpWindow::GoTo(const QString& anchor) { browser_->scrollToAnchor(anchor); }

} // namespace platform
