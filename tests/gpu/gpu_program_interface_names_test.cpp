// The fixed shader interface names on both sides: a program's default
// attribute table and a geometry store's arrays meet at the same locations.
#include <gtest/gtest.h>

#include <string>

#include "qvk/gpu/gpu_program_data.h"
#include "qvk/gpu/shader_interface_names.h"
#include "qvk/geometry/geometry_core.h"

using namespace qvk;

namespace {

// Prefilling the buffer with "unset" lets a caller tell an empty name that was written from a
// buffer left untouched. The check is an EXPECT because gtest's ASSERT macros need a void
// function.
std::string instance_name(int stream, int location, bool standard) {
    char buf[64] = "unset";
    EXPECT_TRUE(shader_instance_attrib_name(stream, location, standard, buf, sizeof buf));
    return buf;
}

TEST(ShaderInterfaceNames, ShaderNames_InstanceStreamsAreNamedByStandardOrLocation) {
    EXPECT_EQ(instance_name(0, 4, true), "qvn3d_Instance_Position");
    EXPECT_EQ(instance_name(4, 8, true), "qvn3d_Instance_Misc");
    EXPECT_EQ(instance_name(5, 9, true), "");
    EXPECT_EQ(instance_name(0, 4, false), "qvn3d_Instance_Attrib4");
    char small[8];
    // A numbered name of the form "qvn3d_Attrib12" takes 14 characters plus the terminator, so 8
    // bytes cannot hold it and the call must report failure.
    EXPECT_FALSE(shader_attrib_numbered_name(SHADER_ATTRIB_PREFIX, 12, small, sizeof small));
    EXPECT_FALSE(shader_default_program_attrib_name(16, small, sizeof small));
}

TEST(ShaderInterfaceNames, ShaderNames_ProgramSlotsAndGeometryArraysAgreeOnLocations) {
    GpuProgramData program;
    GeometryCore g;
    GeometryCoreAllocParams p;
    p.separate_arrays = true;
    p.num_vertices = 3;
    g.set_alloc_params(p);
    ASSERT_TRUE(g.alloc_vertex_attrib_arrays(4, 3));
    // Numbered until the standard arrays are made.
    EXPECT_STREQ(g.get_vertex_attrib_array(2)->get_name(), "qvn3d_Attrib2");
    EXPECT_EQ(g.get_vertex_attrib_array(2)->get_location(), 2);
    ASSERT_TRUE(g.init_standard_vertex_attrib_arrays(3));
    // The array's own location, not k, selects the program's name, so a mismatch in either the
    // location or the name table shows up here. k is streamed only to identify the failing array.
    for (int k = 0; k < 4; ++k) {
        const VertexAttribArray* a = g.get_vertex_attrib_array(static_cast<uint64_t>(k));
        EXPECT_STREQ(a->get_name(), program.get_vertex_attrib_name(a->get_location())) << k;
    }
    EXPECT_STREQ(g.get_vertex_attrib_array(2)->get_name(), "qvn3d_Normal");
}

} // namespace
