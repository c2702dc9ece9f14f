// List names as the windows show them: their order, their place in a sorted list box,
// and the bytes a name was found under.
#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QListWidget;
class QListWidgetItem;

// The order in which list names are shown: the user locale's case-insensitive order.
bool ListNameLess(const QString& a, const QString& b);

// Adds a name found on disk (code page 932) where the box keeps it sorted: behind the
// names that sort equal, so that those keep the order they were found in.
void InsertListName(QListWidget* box, const std::string& name);

// The name of `names` (code page 932) that the windows show first; of names that sort
// equal, the one found first. Empty for no names.
std::string FirstListName(const std::vector<std::string>& names);

// Names found on disk, gathered and then put into a list box in one go: one by one, each
// name would be searched for among the box's items and decoded again for every look.
class TListNameBatch {
public:
    void Add(std::string name) { names_.push_back(std::move(name)); }
    // Adds the gathered names to the box as InsertListName would, and forgets them. For a
    // box that is filled once: it is laid out as if all its items were as wide as these.
    void MoveInto(QListWidget* box);

private:
    std::vector<std::string> names_;
};

// The bytes the item's name was found under: decoding and encoding again need not give
// them back. None for a name that did not come from the disk.
std::optional<std::string> ListNameBytes(const QListWidgetItem* item);

// Appends an entry without changing the box's text (Qt would select the first entry
// added to an empty box).
void AppendComboItem(QComboBox* box, const QString& text);
