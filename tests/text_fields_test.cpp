#include "text_fields.h"

#include <gtest/gtest.h>

TEST(text_fields, smoke) { EXPECT_EQ(field_count("a,b", ","), 2); }
