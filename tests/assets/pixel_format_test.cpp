/*
 * Checks two small conversions by walking through their inputs, including numbers outside the
 * range they know.
 */
#include "qvk/gpu/gpu_shader_type.h"
#include "qvk/assets/pixel_format.h"

#include <gtest/gtest.h>

#include <string>

using namespace qvk;

// Only 1 to 12 and 100 come back unchanged; the rest of the range, such as 13, 99 or 101, must
// become 0.
TEST(ConvertInt2Pf, KeepsKnownNumbersOnly) {
    for (int value = -2; value <= 120; ++value) {
        const bool known = (value >= 1 && value <= 12) || value == 100;
        EXPECT_EQ(ConvertInt2Pf(value), known ? value : 0) << value;
    }
}

TEST(ShaderTypeToString, NamesTheFirstSixStages) {
    struct Case {
        int type;
        const char* capital;
        const char* lower;
    };
    const Case cases[] = {{0, "Vertex", "vertex"},
                          {1, "Pixel", "pixel"},
                          {2, "Geometry", "geometry"},
                          {3, "Tess control", "tess control"},
                          {4, "Tess eval", "tess eval"},
                          {5, "Compute", "compute"},
                          {6, "", ""},
                          {14, "", ""},
                          {-1, "", ""}};
    for (const auto& c : cases) {
        // Numbers with no name, -1 included, are cast as well. The result must be an empty string
        // and not null, which EXPECT_STREQ tells apart.
        const auto type = static_cast<GPU_SHADER_TYPE>(c.type);
        EXPECT_STREQ(Shader_Type_To_String(type, true), c.capital) << c.type;
        EXPECT_STREQ(Shader_Type_To_String(type, false), c.lower) << c.type;
    }
}
