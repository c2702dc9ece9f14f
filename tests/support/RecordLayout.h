// The list file's bytes as the file format fixes them, for the tests that read or write a
// list's bytes themselves. Written out here rather than taken from the store's record, so
// that a record whose layout moved fails the tests instead of moving them along.
#pragma once

#include <cstddef>

namespace testsupport {

constexpr std::size_t kRecordSize = 324; // one slot
constexpr std::size_t kListSize = 8100;  // 25 slots, no header

// Where a field starts in its record: the number is 4 bytes, little-endian; each text is a
// length byte and then its capacity of bytes.
enum RecordField : std::size_t {
    DocNoAt = 0,
    FileNameAt = 4,
    FolderAt = 36,
    TypeAt = 164,
    MemoAt = 196
};

struct TextField {
    RecordField at;
    std::size_t capacity;
};
constexpr TextField kTextFields[] = {
    {FileNameAt, 31}, {FolderAt, 127}, {TypeAt, 31}, {MemoAt, 127}};

} // namespace testsupport
