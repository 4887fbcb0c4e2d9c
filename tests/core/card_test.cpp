#include "core/models/card.h"
#include "core/util/errors.h"

#include <gtest/gtest.h>

namespace feltmark {
namespace {

TEST(Card, placeholder) { EXPECT_EQ(Card::fromNotation("Th").notation(), "Th"); }

}  // namespace
}  // namespace feltmark
