#include "store/Cp932.h"

#include <gtest/gtest.h>
#include <iconv.h>

namespace {

const std::string Replacement = "\xEF\xBF\xBD"; // U+FFFD

TEST(Cp932ToUtf8, DecodesWithTheWindowsMapping) {
    struct Case {
        std::string sjis, utf8;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"\\", "\\"},                                     // 0x5C stays a backslash
        {"\x81\x60", "\xEF\xBD\x9E"},                     // ～ U+FF5E
        {"\x81\x5F", "\xEF\xBC\xBC"},                     // ＼ U+FF3C
        {"\x95\x5C\x8E\xA6", "\xE8\xA1\xA8\xE7\xA4\xBA"}, // 表示: 0x5C as trail byte
        {"\xB1", "\xEF\xBD\xB1"},                         // half-width ｱ
        {"\x87\x40", "\xE2\x91\xA0"},                     // ① (NEC row 13)
        {"\xF0\x40", "\xEE\x80\x80"},                     // user-defined area
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp932::ToUtf8(c.sjis), c.utf8) << c.sjis;
}

TEST(Cp932ToUtf8, NeverFails) {
    struct Case {
        std::string sjis, utf8;
    };
    const Case cases[] = {
        {"ab\x82", "ab"},                                          // cut lead byte dropped
        {"\x82\xA0\x82", "\xE3\x81\x82"},                          // あ and a cut one
        {"\x80\x41", Replacement + "A"},                           // invalid byte, then A
        {"\x81\x20\x42", Replacement + " B"},                      // lead byte, bad trail byte
        {"\xFD\xFE\xFF", Replacement + Replacement + Replacement}, // each on its own
        {"\xA0\x82\xA0", Replacement + "\xE3\x81\x82"},            // and decoding goes on
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp932::ToUtf8(c.sjis), c.utf8) << testing::PrintToString(c.sjis);
}

TEST(Cp932FromUtf8, EncodesWhatCodePage932Holds) {
    struct Case {
        std::string utf8, sjis;
    };
    const Case cases[] = {
        {"", ""},
        {"a.pwl", "a.pwl"},
        {"\\", "\\"},
        {"\xE8\xA1\xA8.pwl", "\x95\x5C.pwl"},                                 // 表.pwl
        {"\xEF\xBD\x9E", "\x81\x60"},                                         // ～
        {"\xEF\xBD\xB1", "\xB1"},                                             // ｱ
        {"\xE6\x9C\xAA\xE8\xA8\xAD\xE5\xAE\x9A", "\x96\xA2\x90\xDD\x92\xE8"}, // 未設定
    };
    for (const Case& c : cases)
        EXPECT_EQ(cp932::FromUtf8(c.utf8), c.sjis) << c.utf8;
}

// What fcitx5 and ibus commit for these keys: the JIS forms, which Windows never types.
TEST(Cp932FromUtf8, TakesTheFormsLinuxInputMethodsType) {
    struct Case {
        std::string typed, sjis;
    };
    const Case cases[] = {
        {"10\u6642\u301C12\u6642", "10\x8E\x9E\x81\x60"
                                   "12\x8E\x9E"}, // 10時〜12時
        {"\u22125", "\x81\x7C\x35"},              // −5
        {"\u2016", "\x81\x61"},
        {"\u2014\u2014", "\x81\x5C\x81\x5C"},
        {"\u00A2\u00A3\u00AC", "\x81\x91\x81\x92\x81\xCA"},
        {"\uFF5E\u301C", "\x81\x60\x81\x60"}, // both forms of the wave dash
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp932::FromUtf8(c.typed), c.sjis) << c.typed;
        // Decoding gives the forms Windows shows, so a file written here reads the same there.
        EXPECT_EQ(cp932::FromUtf8(cp932::ToUtf8(c.sjis)), c.sjis) << c.typed;
    }
}

TEST(Cp932FromUtf8, RefusesRatherThanReplaces) {
    const std::string cases[] = {
        "caf\xC3\xA9",      // é
        "\xF0\x9F\x98\x80", // emoji
        "\xC2\xA5",         // ¥, which iconv would turn into 0x5C
        "\xE2\x80\xBE",     // ‾, which iconv would turn into 0x7E
        Replacement,        // nothing decodes to U+FFFD
        "a\xC3",            // cut UTF-8
        "\xFF",             // not UTF-8 at all
        "\xC0\xAF",         // over-long "/"
    };
    for (const std::string& utf8 : cases)
        EXPECT_EQ(cp932::FromUtf8(utf8), std::nullopt) << testing::PrintToString(utf8);
}

// Texts of bytes below 0x80 skip the converter: each must be what the converter gives.
TEST(Cp932, EveryByteBelow0x80IsTheSameCharacterBothWays) {
    const auto convert = [](const char* to, const char* from, char byte) {
        iconv_t cd = iconv_open(to, from);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
        char out[8];
        char* in = &byte;
        char* at = out;
        std::size_t inLeft = 1, outLeft = sizeof out;
        const std::size_t rc = iconv(cd, &in, &inLeft, &at, &outLeft);
        iconv_close(cd);
        return rc == static_cast<std::size_t>(-1) ? std::string("error") : std::string(out, at);
    };
    for (int c = 0; c < 0x80; ++c) {
        const std::string byte(1, static_cast<char>(c));
        EXPECT_EQ(cp932::ToUtf8(byte), convert("UTF-8", "CP932", byte[0])) << c;
        EXPECT_EQ(cp932::FromUtf8(byte), convert("CP932", "UTF-8", byte[0])) << c;
        EXPECT_EQ(cp932::ToUtf8("a" + byte + "\x82\xA0"), "a" + byte + "\xE3\x81\x82") << c;
        EXPECT_EQ(cp932::FromUtf8("a" + byte + "\xE3\x81\x82"), "a" + byte + "\x82\xA0") << c;
    }
}

// A file name made of stored bytes gives those bytes back, undecodable ones included, and
// a name that came from elsewhere gives bytes that name it again where it can.
TEST(Cp932FsName, GivesBackTheBytesAFileNameWasMadeOf) {
    const std::string stored[] = {
        "plain.txt",
        "\x95\xf1\x8d\x90.doc", // 報告.doc
        "\xff"
        "bad.txt",            // no character at all
        "ok\x80\xa0\xfd.txt", // bytes no character starts with
        "\x82\xa0\x20x",      // a lead byte before a byte that cannot end it
        "\xb6\xc0\xb6\xc5\\", // half-width katakana and a backslash
        "cut\x8a",            // a lead byte cut off at the end
        "\xe3\x81\x82",       // UTF-8 bytes, read as code page 932
    };
    for (const std::string& bytes : stored) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(cp932::FromFsName(cp932::ToFsName(bytes)), bytes);
    }
    // From elsewhere: the list holds these only where the bytes name the file again,
    // which the caller checks; a decomposed accent or a byte code page 932 reads as a
    // character does not.
    const struct {
        const char* name;
        const char* again; // nullptr: names another file
    } others[] = {
        {"報告.doc", "報告.doc"}, {"波〜", "波～"}, {"e\xcc\x81", nullptr}, {"\xc3(", nullptr}};
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        const std::string again = cp932::ToFsName(cp932::FromFsName(o.name));
        if (o.again)
            EXPECT_EQ(again, o.again);
        else
            EXPECT_NE(again, o.name);
    }
}

} // namespace
