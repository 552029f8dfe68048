// Trackball: pixels to sphere vectors in both mappings, and the rotation
// between two pixels.
#include <cmath>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

#include "qvk/scene/trackball.h"

namespace {

using qvk::quat;
using qvk::Trackball;
using qvk::vec3;

// Compares each component on its own. The default tolerance suits vectors of length 100; callers
// pass 1e-5 for unit vectors and 0 to demand exact values. A NaN fails at any tolerance.
void expect_vec3(const vec3& v, float x, float y, float z, float eps = 1e-3f) {
    EXPECT_NEAR(v.x, x, eps);
    EXPECT_NEAR(v.y, y, eps);
    EXPECT_NEAR(v.z, z, eps);
}

TEST(Trackball, SettersKeepSizesAndMode) {
    Trackball t;
    EXPECT_EQ(t.getRadius(), 0.0f);
    EXPECT_EQ(t.getMode(), Trackball::ARC);
    t.set(50, 640, 480);
    t.setMode(Trackball::PROJECT);
    // A second set() replaces radius and size but must leave the mode chosen in between alone.
    t.set(60, 320, 200);
    EXPECT_EQ(t.getMode(), Trackball::PROJECT);
    EXPECT_EQ(t.getRadius(), 60.0f);
    t.setScreenSize(10, 20);
    EXPECT_EQ(t.getScreenWidth(), 10);
    EXPECT_EQ(t.getScreenHeight(), 20);
    t.setRadius(5);
    EXPECT_EQ(t.getRadius(), 5.0f);
}

TEST(Trackball, MapsPixelsOntoTheSphere) {
    // The centre is pixel (400, 300), the radius 100, and y points up although pixel rows count
    // down. ARC takes the distance from the centre as arc length: 50 pixels / 100 = 0.5 rad.
    // PROJECT stays on the sphere for 70 pixels, z = sqrt(10000 - 4900), but further out uses z =
    // 5000 / distance: 100 pixels give 50, leaving sqrt(10000 - 2500) for y.
    struct Case {
        Trackball::Mode mode;
        int x, y;
        vec3 expected;
    } cases[] = {
        {Trackball::ARC, 400, 300, vec3(0, 0, 100)},
        {Trackball::PROJECT, 400, 300, vec3(0, 0, 100)},
        {Trackball::ARC, 450, 300, vec3(100 * std::sin(0.5f), 0, 100 * std::cos(0.5f))},
        {Trackball::PROJECT, 400, 200, vec3(0, std::sqrt(7500.0f), 50)},
        {Trackball::PROJECT, 400, 370, vec3(0, -70, std::sqrt(5100.0f))},
        {Trackball::PROJECT, 300, 200,
         vec3(-std::sqrt(10000 - 1250.0f) / std::sqrt(2.0f), std::sqrt(10000 - 1250.0f) / std::sqrt(2.0f),
              5000 / std::sqrt(20000.0f))},
        // An arc of pi r reaches the back pole.
        {Trackball::ARC, 400 + 314, 300, vec3(100 * std::sin(3.14f), 0, 100 * std::cos(3.14f))},
    };
    for (const Case& c : cases) {
        Trackball t(100, 800, 600);
        t.setMode(c.mode);
        const vec3 v = t.getVector(c.x, c.y);
        expect_vec3(v, c.expected.x, c.expected.y, c.expected.z);
        // The z value far from the centre does not come from the sphere's own equation, so this
        // checks that x and y were rescaled to keep the length at the radius.
        if (c.mode == Trackball::PROJECT) {
            EXPECT_NEAR(v.length(), 100.0f, 1e-3f);
        }
        const vec3 u = t.getUnitVector(c.x, c.y);
        EXPECT_NEAR(u.length(), 1.0f, 1e-5f);
    }
}

TEST(Trackball, WithoutSizeEveryPixelIsZeroAndTheRotationIdentity) {
    // Neither radius nor screen size is set, so there is nothing to map onto; the answer must be
    // exactly zero, not a division by zero.
    const Trackball empty;
    expect_vec3(empty.getVector(10, 10), 0, 0, 0, 0);
    expect_vec3(empty.getUnitVector(10, 10), 0, 0, 0, 0);
    const quat q = empty.getRotationQuaternion(1, 2, 30, 40);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(q.x, 0.0f);
    Trackball no_height(100, 800, 0);
    expect_vec3(no_height.getVector(5, 5), 0, 0, 0, 0);
    // Ordinary comparisons with NaN are false, so a test for a radius of zero or less would let
    // this one through.
    Trackball nan_radius(std::nanf(""), 800, 600);
    expect_vec3(nan_radius.getVector(5, 5), 0, 0, 0, 0);
}

TEST(Trackball, RotationCarriesTheSecondPixelOntoTheFirst) {
    Trackball t(100, 800, 600);
    // The 50 pixels are 0.5 rad, and a quaternion stores the half angle, hence 0.25 below.
    const quat q = t.getRotationQuaternion(400, 300, 450, 300);
    // (sin 0.5, 0, cos 0.5) onto (0, 0, 1): -0.5 rad about y.
    EXPECT_NEAR(q.y, std::sin(-0.25f), 1e-5f);
    EXPECT_NEAR(q.w, std::cos(-0.25f), 1e-5f);
    t.setMode(Trackball::PROJECT);
    // The pixels lie at (-20, 10) and (60, 50) from the centre, so the rotation axis is not a
    // coordinate axis.
    const quat r = t.getRotationQuaternion(380, 290, 460, 250);
    const vec3 from = t.getUnitVector(460, 250), to = t.getUnitVector(380, 290);
    expect_vec3(r * from, to.x, to.y, to.z, 1e-5f);
}

TEST(Trackball, PrintSelfDescribesRadiusSizeAndMode) {
    Trackball t(100, 800, 600);
    t.setMode(Trackball::PROJECT);
    std::ostringstream captured;
    // The old buffer is kept and put back right after the call. Otherwise std::cout would go on
    // pointing into captured after that has been destroyed.
    std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
    t.printSelf();
    std::cout.rdbuf(old);
    EXPECT_EQ(captured.str(),
              "===== Trackball =====\n     Radius: 100\nScreen Size: (800, 600)\n       Mode: PROJECT\n\n");
    t.setMode(Trackball::ARC);
    // Empties the stream, so the search below can only match the second print.
    captured.str("");
    old = std::cout.rdbuf(captured.rdbuf());
    t.printSelf();
    std::cout.rdbuf(old);
    EXPECT_NE(captured.str().find("Mode: ARC\n\n"), std::string::npos);
}

} // namespace
