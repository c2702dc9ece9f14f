/*
 * Gives the store tests raw access to what is on disk: whole-file bytes, folder names, mode bits,
 * a competing lock, and a CSV file as a separate Python process sees it. ReadBytes, WriteBytes,
 * Mode and HeldLock throw std::runtime_error naming the path, while the fixture and the CSV reader
 * report through test assertions. SetUp must have filled dir before a test builds a path from it.
 */
#include "tests/support/TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storetest {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings out a write error that the destructor would swallow; a failed open or
    // write has already set the stream's state, so this one check covers all three.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

unsigned Mode(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path);
    // The mask drops the file type bits but keeps setuid, setgid and sticky beside the
    // permissions.
    return st.st_mode & 07777;
}

std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Bytes run 7, 38, 69 and so on, wrapping at k = 8 (255 % 251 = 4); the sequence repeats after
    // 251 bytes.
    for (std::size_t k = 0; k < size; ++k)
        bytes[k] = static_cast<char>((k * 31 + 7) % 251);
    return bytes;
}

std::string Bytes(const store::TDocList& list) {
    return {reinterpret_cast<const char*>(list.data()), sizeof list};
}

store::TDocList Filled(unsigned char byte) {
    store::TDocList list;
    std::memset(static_cast<void*>(list.data()), byte, sizeof list);
    return list;
}

HeldLock::HeldLock(const std::string& path, int operation)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    // LOCK_NB makes a conflicting lock fail at once instead of hanging the test.
    if (fd_ >= 0 && ::flock(fd_, operation | LOCK_NB) == 0)
        return;
    // A constructor that throws gets no destructor call, so the descriptor is closed here.
    if (fd_ >= 0)
        ::close(fd_);
    throw std::runtime_error("cannot lock " + path);
}

HeldLock::~HeldLock() { ::close(fd_); }

void TempDirTest::SetUp() {
    // mkdtemp replaces the X's in place, hence a writable array.
    char name[] = "/tmp/papyrell-test-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr) << std::strerror(errno);
    dir = name;
}

void TempDirTest::TearDown() {
    // Fault tests leave devices and unreadable files behind; what is left is not the test's result.
    std::error_code ignored;
    // dir is still empty when SetUp failed to make the folder.
    if (!dir.empty())
        std::filesystem::remove_all(dir, ignored);
}

// The cells as Python's csv module reads the file, one "row/column=hex" line each.
std::vector<std::vector<std::string>> ReadCsvWithPython(const std::string& path,
                                                        const char* encoding) {
    const std::string script =
        "import csv,sys\n"
        "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
        "    for row in csv.reader(f, strict=True):\n"
        "        print(' '.join(c.encode('utf-8').hex() or '-' for c in row))\n";
    const std::string command =
        "python3 -c \"" + script + "\" '" + path + "' " + encoding + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::vector<std::vector<std::string>> rows;
    if (!pipe)
        return rows;
    std::string line;
    for (int c; (c = std::fgetc(pipe)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (;;) {
            const std::size_t space = line.find(' ', start);
            // For the last cell space is npos, and substr cuts the huge count down to the end of
            // the line.
            const std::string hex = line.substr(start, space - start);
            std::string cell;
            // Two hex digits make one byte, so "6162 -" yields the cells "ab" and "", the dash
            // standing for an empty cell.
            for (std::size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
                cell += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
            cells.push_back(cell);
            if (space == std::string::npos)
                break;
            start = space + 1;
        }
        rows.push_back(cells);
        line.clear();
    }
    EXPECT_EQ(::pclose(pipe), 0) << line;
    return rows;
}

} // namespace storetest
