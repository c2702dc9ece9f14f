// Files and folders for the store tests.
#pragma once

#include "store/DocList.h"
#include "store/FileIo.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace storetest {

std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, std::string_view bytes);
// Names in a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& folder);
unsigned Mode(const std::string& path);

// size bytes that differ from their neighbours, so that a shifted copy shows.
std::string Pattern(std::size_t size);
std::string Bytes(const store::TDocList& list);
store::TDocList Filled(unsigned char byte);

// Another open file description holding a flock, as another process would.
class HeldLock {
public:
    HeldLock(const std::string& path, int operation);
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    int fd_;
};

// A fresh folder for each test, removed afterwards.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Path(const std::string& name) const { return dir + "/" + name; }
    std::string dir;
};

// Checks that f fails with code and the text "<text>: <the reason>".
template <class F> void ExpectFileError(F&& f, std::errc code, const std::string& text) {
    try {
        f();
        ADD_FAILURE() << "no error, expected: " << text;
    } catch (const std::system_error& e) {
        EXPECT_TRUE(e.code() == code) << e.what();
        EXPECT_EQ(std::string(e.what()),
                  text + ": " + store::io::FileCategory().message(static_cast<int>(code)));
    }
}

inline std::string OpenText(const std::string& path) {
    return "ファイル \"" + path + "\" を開けません";
}
inline std::string CreateText(const std::string& path) {
    return "ファイル \"" + path + "\" を作成できません";
}
inline std::string IoText(const std::string& path) {
    return "ファイル \"" + path + "\" の入出力エラー";
}

// The cells of a CSV file as Python's csv module reads it (strictly) in encoding.
std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path,
                                                        const char* encoding);

} // namespace storetest
