// The main window over lists a.pwl (in use, two registrations) and b.pwl, both
// registered in Config.pwk, for faults injected after start-up.
#pragma once

#include "tests/faults/FaultSupport.h"
#include "tests/support/TestPlatform.h"
#include "tests/support/UiFixture.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace faults {

using Kind = platform::TestPlatform::Kind;

// One message or question as the platform double records it.
using Shown = std::pair<Kind, QString>;

// The exception report of a file error, as the guard shows it.
QString OpenError(const std::string& path, int err);
QString CreateError(const std::string& path, int err);
QString IoError(const std::string& path, int err);

// The registrations of a.pwl, and the one the commands enter.
inline const uitest::Reg RegA1{"報告.doc", "/home/資料", "報告書", "四月の報告"};
inline const uitest::Reg RegA2{"議事録.txt", "/home/会議", "議事録", "定例会"};
inline const uitest::Reg RegNew{"見積.xls", "/home/営業", "見積書", "新規の顧客"};

class FaultWindowTest : public uitest::UiTest {
public:
    // Keeps another process's lock on the file for the rest of the test.
    void LockFromAnotherProcess(const std::string& name);

protected:
    void StartWithTwoLists();

    // The entry panel as the user fills it, then the command.
    void Add();
    void Revise();
    // Selects the first row with the mouse, then deletes it, answering OK.
    void Delete();
    // Picks the list from the list-name box.
    void Switch(const char* name);
    // Opens the settings dialog and saves what it shows.
    void SaveSettings();
    // Prepares a new list (OK), fills the entry panel and saves it under name.
    void SaveAsNewList(const char* name);

    void ExpectShown(const std::vector<Shown>& expected) const;

private:
    std::vector<std::unique_ptr<LockingProcess>> lockers_;
};

} // namespace faults
