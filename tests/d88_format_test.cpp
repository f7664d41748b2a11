// SPDX-License-Identifier: MIT
#include "diskimage/d88_format.h"

#include <gtest/gtest.h>

namespace {

TEST(LittleEndianFields, BuildValuesFromSingleBytesAtAnyAlignment) {
  // Odd offsets into the buffer: the readers must not care about alignment.
  const std::uint8_t bytes[] = {0x00, 0x34, 0x12, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12, 0x80};
  EXPECT_EQ(d88::readLe16(bytes + 1), 0x1234u);
  EXPECT_EQ(d88::readLe16(bytes + 3), 0xFFFFu);
  EXPECT_EQ(d88::readLe32(bytes + 5), 0x12345678u);
  EXPECT_EQ(d88::readLe32(bytes + 3), 0x5678FFFFu);
  const std::uint8_t high[] = {0x01, 0x00, 0x00, 0x80};
  EXPECT_EQ(d88::readLe32(high), 0x80000001u);
}

}  // namespace
