// Geometry buffers: creation limits, subsets, lock ranges, and the calls a
// subset draw makes on the device.
#include "scene/geometry_buffer.h"

#include <gtest/gtest.h>

#include "scene/scene_render_fixture.h"

namespace corvale::test {
namespace {

// Exercises GeometryBuffer first with a null display, which leaves it in system memory, and then
// on a recording device that captures what DrawSubset sends. Create fixes the counts that subset
// ranges and lock ranges are measured against, so it has to succeed before a subset, lock or draw
// means anything.
TEST(GeometryBuffer, CreateChecksCountsAndSpansSubsetZero) {
    GeometryBuffer g;
    // After the format come vertex count, face count, stride and subset count. The four calls fail
    // for no vertices, a negative face count, no subsets, and 65537 vertices, one more than 16-bit
    // indices (0 to 65535) can reach.
    EXPECT_EQ(g.Create(nullptr, kSceneVertexFvf, 0, 1, 36, 1), 1);
    EXPECT_EQ(g.Create(nullptr, kSceneVertexFvf, 3, -1, 36, 1), 1);
    EXPECT_EQ(g.Create(nullptr, kSceneVertexFvf, 3, 1, 36, 0), 1);
    EXPECT_EQ(g.Create(nullptr, kSceneVertexFvf, 65537, 1, 36, 1), 1);
    EXPECT_FALSE(g.HasBuffers());

    ASSERT_EQ(g.Create(nullptr, kSceneVertexFvf, 100, 50, 36, 3), 0);
    EXPECT_TRUE(g.HasBuffers());
    EXPECT_FALSE(g.HasDeviceBuffers());
    EXPECT_EQ(g.SubsetCount(), 3);
    EXPECT_EQ(g.GetSubset(0).vertexCount, 100);
    EXPECT_EQ(g.GetSubset(0).faceCount, 50);
    EXPECT_EQ(g.GetSubset(1).faceCount, 0);    // never set: draws nothing
    // 100 vertices of 36 bytes are 3600 bytes, so this is the last one and the fill reaches the
    // end.
    EXPECT_EQ(g.Vertices()[100 * 36 - 1], 0);  // zero-filled

    // The order is subset, first face, face count, first vertex, vertex count. A count of -1
    // becomes 100 - 10 = 90.
    g.SetSubset(1, 5, 10, 10, -1);
    EXPECT_EQ(g.GetSubset(1).firstVertex, 10);
    EXPECT_EQ(g.GetSubset(1).vertexCount, 90);  // the rest of the buffer
    EXPECT_EQ(g.GetSubset(1).firstFace, 5);
    g.SetSubset(3, 0, 1, 0, 1);  // no such subset: ignored
    g.SetSubset(-1, 0, 1, 0, 1);
}

TEST(GeometryBuffer, LocksCoverTheirRangeOnly) {
    GeometryBuffer g;
    ASSERT_EQ(g.Create(nullptr, kSceneVertexFvf, 10, 8, 36, 1), 0);
    const uint8_t* vertices = g.LockVertices(0, -1);
    ASSERT_NE(vertices, nullptr);
    EXPECT_EQ(vertices, g.Vertices());
    g.UnlockVertices();
    EXPECT_EQ(g.LockVertices(4, 2), g.Vertices() + 4 * 36);
    g.UnlockVertices();
    // Faces 2 to 4: 18 bytes from byte 12.
    const uint16_t* faces = g.LockFaces(2, 3);
    // Compared as bytes, since subtracting uint16_t pointers would give 6 indices.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(faces) - reinterpret_cast<const uint8_t*>(g.Faces()),
              12);
    g.UnlockFaces();
    EXPECT_EQ(g.LockFaces(6, 3), nullptr);  // past the last face
    EXPECT_EQ(g.LockVertices(11, -1), nullptr);
    EXPECT_EQ(g.LockVertices(-1, 1), nullptr);

    g.Destroy();
    g.Destroy();  // harmless
    EXPECT_FALSE(g.HasBuffers());
    EXPECT_EQ(g.LockVertices(0, -1), nullptr);
    EXPECT_EQ(g.LockFaces(0, -1), nullptr);
    EXPECT_EQ(g.SubsetCount(), 0);
}

class GeometryDraw : public SceneRenderTest {};

TEST_F(GeometryDraw, SubsetDrawsSetFormatStreamIndicesAndRange) {
    GeometryBuffer g;
    ASSERT_EQ(g.Create(&headless.display, kSceneVertexFvf, 100, 40, 36, 2), 0);
    EXPECT_TRUE(g.HasDeviceBuffers());
    g.SetSubset(1, 10, 5, 20, 30);
    RecordingDevice& recorder = *headless.Recorder();
    ASSERT_EQ(headless.display.BeginFrame(), 0);
    // Makes the remembered format differ, so the first draw must send SetFVF. ClearCalls comes
    // after it to keep setup calls out of the counts.
    headless.display.SetVertexFormat(kUnknownState);
    recorder.ClearCalls();
    g.DrawSubset(&headless.display, 0);
    g.DrawSubset(&headless.display, 1);
    g.DrawSubset(&headless.display, 2);   // no such subset
    g.DrawSubset(&headless.display, -1);  // nor this
    headless.display.EndFrame();

    EXPECT_EQ(recorder.Count("SetFVF"), 1u);  // unchanged the second time
    EXPECT_EQ(recorder.Count("SetStreamSource"), 2u);
    EXPECT_EQ(recorder.Count("SetIndices"), 2u);
    std::vector<std::vector<uint64_t>> draws;
    for (const DeviceCall& call : recorder.Calls()) {
        if (call.name == "SetStreamSource") {
            EXPECT_EQ(call.args[3], 36u);
        }
        if (call.name == "DrawIndexedPrimitive") draws.push_back(call.args);
    }
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0], (std::vector<uint64_t>{D3DPT_TRIANGLELIST, 0, 0, 100, 0, 40}));
    // Faces become indices: first face 10 starts at index 30. The base vertex stays 0, so face
    // indices count from the start of the whole buffer, not from the subset's first vertex 20.
    EXPECT_EQ(draws[1], (std::vector<uint64_t>{D3DPT_TRIANGLELIST, 0, 20, 30, 30, 5}));
}

TEST_F(GeometryDraw, EmptyOrOutOfRangeSubsetsDrawNothing) {
    GeometryBuffer g;
    ASSERT_EQ(g.Create(&headless.display, kSceneVertexFvf, 10, 4, 36, 3), 0);
    // Faces 3 and 4 are asked for, but the last of four is face 3.
    g.SetSubset(1, 3, 2, 0, 10);  // past the last face
    RecordingDevice& recorder = *headless.Recorder();
    ASSERT_EQ(headless.display.BeginFrame(), 0);
    recorder.ClearCalls();
    g.DrawSubset(&headless.display, 1);
    g.DrawSubset(&headless.display, 2);  // never set
    GeometryBuffer empty;
    empty.DrawSubset(&headless.display, 0);
    headless.display.EndFrame();
    EXPECT_EQ(recorder.Count("DrawIndexedPrimitive"), 0u);
}

}  // namespace
}  // namespace corvale::test
