/*
 * Checks the code page 932 codec both ways: text the code page holds keeps its exact bytes, and
 * other text gives no value, not a substitute.
 */
#include "platform/Codec.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

TEST(Codec, EncodesToCodePage932AndRefusesWhatItCannotHold) {
    EXPECT_EQ(codec::Encode(QStringLiteral("表～")), std::string("\x95\x5C\x81\x60"));
    EXPECT_EQ(codec::Encode(QStringLiteral("café")), std::nullopt);
    // A lone surrogate would otherwise arrive as "?".
    const QChar lone[] = {QChar(0xD83D), QChar('a')};
    EXPECT_EQ(codec::Encode(QString(lone, 2)), std::nullopt);
    EXPECT_EQ(codec::Decode("\x95\x5C\x81\x60"), QStringLiteral("表～"));
}

} // namespace
