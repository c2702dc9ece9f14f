/*
 * Drives the main window through the commands that faults are aimed at, and checks the messages
 * that follow. A test calls StartWithTwoLists first, sets up its fault, runs one of the commands
 * and passes the messages it expects to ExpectShown. The commands use the same menu actions, mouse
 * clicks and dialogs as a user, with answers queued in the platform double beforehand.
 */
#include "tests/faults/FaultWindow.h"

#include "store/Config.h"
#include "store/FileIo.h"
#include "tests/support/TestFiles.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <system_error>

namespace faults {

namespace {

const uitest::Reg RegB1{"図面.dwg", "/srv/設計", "図面", "改訂二"};

QString FileError(const std::string& text, int err) {
    return QString::fromStdString(text + ": " + store::io::FileCategory().message(err));
}

using uitest::Click;

} // namespace

QString OpenError(const std::string& path, int err) {
    return FileError(storetest::OpenText(path), err);
}
QString CreateError(const std::string& path, int err) {
    return FileError(storetest::CreateText(path), err);
}
QString IoError(const std::string& path, int err) {
    return FileError(storetest::IoText(path), err);
}

// The lists and the config are written before Start so that the window finds them. A failed ASSERT
// leaves only this function, so a test that must not go on has to check for a fatal failure
// itself.
void FaultWindowTest::StartWithTwoLists() {
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    const std::string config = PathOf("Config.pwk");
    store::CreateDefaultConfig(config);
    store::WriteConfig(config, {"a.pwl", "b.pwl"}, "a.pwl", {uitest::Sjis("報告書")});
    PutShutter();
    Start();
    ASSERT_EQ(main->State.CurrentListName, "a.pwl");
    ASSERT_EQ(main->State.DocCount, 2);
    ASSERT_EQ(Texts(), QStringList{});
}

void FaultWindowTest::Add() {
    // Position 3 is one past the two registrations of a.pwl; Revise uses 1, which is already
    // taken.
    main->SetDocNoPosition(3);
    FillEntry(RegNew);
    Trigger("DataAdd1");
}

void FaultWindowTest::Revise() {
    main->SetDocNoPosition(1);
    FillEntry(RegNew);
    Trigger("DataRevise1");
}

void FaultWindowTest::Delete() {
    // Guards the index 0 below when no row is shown.
    ASSERT_GE(main->FRowCount, 1);
    QTest::mouseClick(main->RowFilenameEdits[0], Qt::LeftButton);
    // Drops what the click may have shown, so that only the deletion's messages remain.
    ClearMessages();
    platform.answers.push_back(platform::Answer::Ok);
    Trigger("PopupDocDelete1");
}

void FaultWindowTest::Switch(const char* name) {
    QComboBox* box = Find<QComboBox>("cmbListName");
    const int index = box->findText(QString::fromUtf8(name));
    ASSERT_GE(index, 0) << name;
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the next line emits it.
    box->setCurrentIndex(index);
    emit box->activated(index);
}

void FaultWindowTest::SaveSettings() {
    const ModalRun run = RunModal(
        "OptionSetup1", [](QDialog* dialog) { Click(dialog, "btnSave"); }, LeftOpen::Cancels);
    // Tells only that the dialog appeared; whether the save worked shows in the messages.
    EXPECT_TRUE(run.shown);
}

void FaultWindowTest::SaveAsNewList(const char* name) {
    platform.answers.push_back(platform::Answer::Ok);
    Trigger("FilePrepare1");
    ASSERT_EQ(main->State.DocCount, 0);
    // The messages of preparing the list go, leaving those of the save for ExpectShown.
    ClearMessages();
    FillEntry(RegNew);
    EXPECT_TRUE(RunModal("FileSaveAs1", uitest::SaveUnder(name), LeftOpen::Cancels).shown);
}

void FaultWindowTest::ExpectShown(const std::vector<Shown>& expected) const {
    std::vector<Shown> shown;
    for (const auto& record : platform.messages)
        shown.emplace_back(record.kind, record.text);
    EXPECT_EQ(shown.size(), expected.size()) << Texts().join(QStringLiteral(" | ")).toStdString();
    // The order counts. With three shown and two expected, the size check fails and items 0 and 1
    // are still compared, without reading past the shorter list.
    for (std::size_t i = 0; i < std::min(shown.size(), expected.size()); ++i) {
        EXPECT_EQ(shown[i].first, expected[i].first) << i;
        EXPECT_EQ(shown[i].second.toStdString(), expected[i].second.toStdString()) << i;
    }
}

void FaultWindowTest::LockFromAnotherProcess(const std::string& name) {
    // LockingProcess can be neither copied nor moved, so the vector holds pointers. The
    // constructor returns once the lock is held, or throws.
    lockers_.push_back(std::make_unique<LockingProcess>(PathOf(name)));
}

} // namespace faults
