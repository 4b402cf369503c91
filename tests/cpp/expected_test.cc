// Expected and Error: which side a construction picks, and that reading the
// absent side is an invariant failure rather than undefined behaviour.
#include "expected.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <type_traits>

namespace tessarin {
namespace {

Expected<int> half_of_even(int n) {
  if (n % 2 != 0) return Error::invalid_input("odd: " + std::to_string(n));
  return n / 2;
}

TEST(ExpectedTest, HoldsTheValueOrTheError) {
  const Expected<int> value = half_of_even(8);
  ASSERT_TRUE(value.ok());
  EXPECT_TRUE(static_cast<bool>(value));
  EXPECT_EQ(*value, 4);

  const Expected<int> error = half_of_even(7);
  ASSERT_FALSE(error.ok());
  EXPECT_FALSE(static_cast<bool>(error));
  EXPECT_EQ(error.error(), Error::invalid_input("odd: 7"));
  EXPECT_NE(error, value);
}

TEST(ExpectedTest, MovesOutMoveOnlyValues) {
  Expected<std::unique_ptr<int>> held = std::make_unique<int>(5);
  std::unique_ptr<int> taken = std::move(held).value();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(*taken, 5);
}

// Rule 3: an error that could be read as a value is one only through Unexpected.
TEST(ExpectedTest, AnErrorConvertibleToTheValueNeedsUnexpected) {
  using Text = Expected<std::string, std::string>;
  static_assert(std::is_convertible_v<Error, Expected<std::string>>);
  const Text value = std::string("kept");
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(*value, "kept");
  const Text error = Unexpected(std::string("refused"));
  ASSERT_FALSE(error.ok());
  EXPECT_EQ(error.error(), "refused");
}

TEST(ExpectedTest, VoidHoldsSuccessOrTheError) {
  const Expected<void> done;
  EXPECT_TRUE(done.ok());
  done.value();  // nothing to read, and no failure
  const Expected<void> failed = Error::io("disk full");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "disk full");
  EXPECT_EQ(done, Expected<void>());
  EXPECT_NE(done, failed);
}

TEST(ExpectedTest, ReadingTheAbsentSideIsAnInvariantFailure) {
  const Expected<int> value = 1;
  const Expected<int> error = Error::external("down");
  const Expected<void> failed = Error::external("down");
  EXPECT_THROW(error.value(), InvariantFailure);
  EXPECT_THROW(static_cast<void>(*error), InvariantFailure);
  EXPECT_THROW(value.error(), InvariantFailure);
  EXPECT_THROW(failed.value(), InvariantFailure);
  EXPECT_THROW(Expected<void>().error(), InvariantFailure);
}

// The binding layer picks the Python exception from these three facts.
TEST(ErrorTest, KindTextAndErrno) {
  const Error os = Error::os(ENOENT);
  EXPECT_EQ(os.kind(), ErrorKind::kIo);
  EXPECT_EQ(os.os_errno(), ENOENT);
  EXPECT_EQ(os.message(), "");
  const Error io = Error::io("No such file or directory");
  EXPECT_EQ(io.kind(), ErrorKind::kIo);
  EXPECT_EQ(io.os_errno(), 0);
  EXPECT_NE(io, os);
  EXPECT_EQ(Error::invalid_input("x").kind(), ErrorKind::kInvalidInput);
  EXPECT_EQ(Error::external("x").kind(), ErrorKind::kExternal);
  EXPECT_NE(Error::invalid_input("x"), Error::external("x"));
}

}  // namespace
}  // namespace tessarin
