/*
 * Checks that a Result carries either a value or a failure text, through two small functions that
 * return one or the other.
 */
#include "result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace brindle {
namespace {

Result<int> half(int n) {
    // Testing against 0 also catches negative odd numbers, where n % 2 is -1.
    if (n % 2 != 0) return Failure{"odd: " + std::to_string(n)};
    return n / 2;
}

Status check(bool fine) {
    if (!fine) return Failure{"not fine"};
    return {};
}

TEST(Result, HoldsAValueOrTheFailureText) {
    const Result<int> good = half(4);
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(good.value(), 2);
    EXPECT_EQ(*good, 2);
    EXPECT_EQ(good.error(), "");

    const Result<int> bad = half(3);
    EXPECT_FALSE(bad.ok());
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "odd: 3");
    EXPECT_EQ(bad.failure().text, "odd: 3");
}

TEST(Result, VoidFormAndMoveOnlyValues) {
    EXPECT_TRUE(check(true).ok());
    EXPECT_EQ(check(false).error(), "not fine");

    Result<std::unique_ptr<int>> owned = std::make_unique<int>(7);
    ASSERT_TRUE(owned);
    // A unique_ptr cannot be copied, so value() has to be called on a moved Result to hand it
    // over.
    const std::unique_ptr<int> taken = std::move(owned).value();
    EXPECT_EQ(*taken, 7);
}

}  // namespace
}  // namespace brindle
