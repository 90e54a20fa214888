// Scene loading without a device: schema defaults, material rules, references
// by index, section order, meshes and their checks, controllers, textures.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "files/file_system.h"
#include "files/scratch_dir.h"
#include "scene/geometry_buffer.h"
#include "scene/instance_object.h"
#include "scene/scene.h"
#include "scene/scene_text.h"
#include "textures/texture_cache.h"
#include "tokens/tokens.h"

namespace corvale::test {
namespace {

// Loads scene texts with a null device and checks the Scene that results. The loader goes through
// the text in order and resolves an index or a name against what it has read so far, so the order
// of sections decides which references get linked. Bad data inside a text does not fail the load:
// it returns 0, leaves the affected part empty or clamped and may record a problem code, which the
// tests look up with HasProblem. An unreadable file does return 1. Loading into a scene that is
// already filled replaces its contents.
TEST(SceneLoader, GeneralDefaultsAndValues) {
    Scene scene;
    ASSERT_EQ(LoadText(scene, "General { }"), 0);
    EXPECT_TRUE(scene.IsLoaded());
    EXPECT_EQ(scene.frameRate, 30u);
    EXPECT_EQ(scene.length, 0);
    EXPECT_EQ(scene.backgroundColor, 0u);
    EXPECT_EQ(scene.ambientColor, 0xFFFFFFFFu);
    EXPECT_TRUE(scene.Problems().empty());

    // Loaded into the same scene, so these values must replace the defaults above. The length is
    // End - Start = 70 - 10 = 60, and the hexadecimal 0x19 is 25. Neither the huge announced node
    // count nor the unknown key makes the load fail.
    ASSERT_EQ(LoadText(scene,
                       "General { Start = 10 End = 70 FrameRate = 0x19 BackgroundColor = "
                       "0xFF102030 AmbientColor = 0xFF404040 Nodes = 1000000000 Unknown = 3 }"),
              0);
    EXPECT_EQ(scene.length, 60);
    EXPECT_EQ(scene.frameRate, 25u);
    EXPECT_EQ(scene.backgroundColor, 0xFF102030u);
    EXPECT_EQ(scene.ambientColor, 0xFF404040u);
}

TEST(SceneLoader, EverythingBeforeGeneralIsIgnored) {
    Scene scene;
    ASSERT_EQ(LoadText(scene,
                       "Nodes { Node { Name = early } } FrameRate = 5 "
                       "General { FrameRate = 10 } Nodes { Node { Name = late } }"),
              0);
    // One node named late shows that the earlier section was dropped, not merged with the later
    // one.
    ASSERT_EQ(scene.nodes.size(), 1u);
    EXPECT_STREQ(scene.nodes[0].name, "late");
    EXPECT_EQ(scene.frameRate, 10u);
}

TEST(SceneLoader, TextWithoutGeneralLoadsEmpty) {
    Scene scene;
    // The word General stands behind //, so it is comment text and the loader finds no section.
    // That is reported as a problem, but the load still returns 0 and the scene counts as loaded,
    // just empty.
    EXPECT_EQ(LoadText(scene, "Nodes { Node { } } // General { }"), 0);
    EXPECT_TRUE(scene.IsLoaded());
    EXPECT_TRUE(scene.nodes.empty());
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::NoGeneralSection));
}

TEST(SceneLoader, UnreadableFileFailsAndLeavesSceneEmpty) {
    ScratchDir dir;
    // Roots file lookups in the scratch directory, so it has to come before LoadScene is given the
    // bare name a.txt.
    FileSystem::ResetFileSystem(dir.Path().c_str());
    std::ofstream(dir / "a.txt") << "General { } Nodes { Node { } }";
    Scene scene;
    ASSERT_EQ(scene.LoadScene(nullptr, "a.txt", nullptr), 0);
    EXPECT_EQ(scene.nodes.size(), 1u);
    // The scene still holds a node from the load above, so this also shows that a failed load
    // clears the old contents and does not keep them.
    EXPECT_EQ(scene.LoadScene(nullptr, "missing.txt", nullptr), 1);
    EXPECT_FALSE(scene.IsLoaded());
    EXPECT_TRUE(scene.nodes.empty());
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::FileUnreadable));
    FileSystem::ShutdownFileSystem();
}

// The keys are pasted into a Material block, and the other fields are the expected outcome. The
// last one tells whether the diffuse texture got linked, not whether the text mentions one.
struct MaterialCase {
    const char* keys;
    uint32_t diffuse;
    bool transparent;
    bool textured;
};

TEST(SceneLoader, MaterialAlphaAndTransparencyRules) {
    // Opacity replaces the alpha byte with the low 8 bits of opacity * 255, cut to an integer: 0.5
    // gives 127 = 0x7F, 2 gives 510 = 0x1FE and so 0xFE, -0.5 gives -127 and so 0x81. A material
    // is transparent when its alpha is not 0xFF, or when it names an opacity texture and its
    // diffuse texture is linked. With no keys the colour is 0, so the alpha of 0 makes it
    // transparent.
    const MaterialCase cases[] = {
        {"DiffuseClr = 0x808080", 0x00808080, true, false},  // no alpha written
        {"DiffuseClr = 0xFF808080 Opacity = 0.5", 0x7F808080, true, false},
        {"DiffuseClr = 0xFF808080 Opacity = 1", 0xFF808080, false, false},
        {"DiffuseClr = 0xFF808080 OpacityTex = 1", 0xFF808080, false, false},  // no texture
        {"DiffuseClr = 0xFF808080 OpacityTex = 1 DiffuseTex = 0", 0xFF808080, true, true},
        {"DiffuseClr = 0xFF808080 DiffuseTex = 0", 0xFF808080, false, true},
        {"DiffuseClr = 0xFF808080 DiffuseTex = 1", 0xFF808080, false, false},  // no slot 1
        {"DiffuseClr = 0xFF808080 Opacity = 2", 0xFE808080, true, false},      // low 8 bits
        {"DiffuseClr = 0xFF808080 Opacity = 1e30", 0x00808080, true, false},
        {"DiffuseClr = 0xFF808080 Opacity = -0.5", 0x81808080, true, false},
        {"", 0, true, false},
    };
    for (const MaterialCase& c : cases) {
        SCOPED_TRACE(c.keys);
        Scene scene;
        // The Textures section defines slot 0 alone and comes before Materials, so DiffuseTex = 0
        // can be resolved while the material is read.
        ASSERT_EQ(LoadText(scene, std::string("General { } Textures { Texture = a.tga } "
                                              "Materials { Material { ") +
                                      c.keys + " } }"),
                  0);
        ASSERT_EQ(scene.materials.size(), 1u);
        const Material& m = scene.materials[0];
        EXPECT_EQ(m.diffuse, c.diffuse);
        EXPECT_EQ(m.transparent, c.transparent);
        EXPECT_EQ(m.diffuseTexture != nullptr, c.textured);
        if (c.textured) {
            EXPECT_EQ(m.diffuseTexture, &scene.textures[0]);
        }
    }
}

TEST(SceneLoader, MaterialFieldsAndTextureReferences) {
    Scene scene;
    // The key Other takes no texture slot, so the quoted name, blank included, lands at index 1.
    // With two slots, EnvMapTex = 2 is the first index past the end.
    ASSERT_EQ(LoadText(scene,
                       "General { } Textures { Texture = wood.tga Other = 1 Texture = \"env "
                       "map.tga\" } Materials { Material { Name = Wood AmbientClr = 0xFF010203 "
                       "SpecularClr = 0xFFFFFFFF Shininess = 0.25 ShnStrength = 0.5 EnvMapTex = 1 "
                       "DiffuseTex = -1 DiffuseClr = 0xFF000000 } Material { EnvMapTex = 2 } }"),
              0);
    ASSERT_EQ(scene.textures.size(), 2u);
    EXPECT_EQ(scene.textures[0].name, "wood.tga");
    EXPECT_EQ(scene.textures[1].name, "env map.tga");
    ASSERT_EQ(scene.materials.size(), 2u);
    const Material& wood = scene.materials[0];
    EXPECT_STREQ(wood.name, "Wood");
    EXPECT_EQ(wood.ambient, 0xFF010203u);
    EXPECT_EQ(wood.specular, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(wood.shininess, 0.25f);
    EXPECT_FLOAT_EQ(wood.shininessStrength, 0.5f);
    EXPECT_EQ(wood.diffuseTexture, nullptr);
    EXPECT_EQ(wood.environmentTexture, &scene.textures[1]);
    EXPECT_EQ(scene.materials[1].environmentTexture, nullptr);
    // -1 is "none"; only the index that names nothing is a problem.
    ASSERT_EQ(scene.Problems().size(), 1u);
    EXPECT_EQ(scene.Problems()[0].code, SceneProblemCode::InvalidReference);
    // The detail text carries the key and the bad index, which tells this reference apart from
    // others with the same code.
    EXPECT_NE(scene.Problems()[0].detail.find("EnvMapTex 2"), std::string::npos);
}

TEST(SceneLoader, NodeDefaultsAndParents) {
    Scene scene;
    // Node 1 has short, empty and overlong blocks: Position lacks z, Rotation holds nothing, and
    // Scale has a fourth number that is dropped and an equals sign that is accepted. Node 2 names
    // itself as parent, and node 3 names a node that does not exist.
    ASSERT_EQ(LoadText(scene,
                       "General { } Nodes { Node { Name = a } "
                       "Node { ParentId = 0 Position { 1 2 } Rotation { } Scale = { 1 2 3 4 } } "
                       "Node { ParentId = 2 Rotation { 0 0.5 } } Node { ParentId = 9 } }"),
              0);
    ASSERT_EQ(scene.nodes.size(), 4u);
    const Node& a = scene.nodes[0];
    EXPECT_EQ(a.parent, nullptr);
    EXPECT_EQ(a.restRotation.x, 1.0f);  // missing Rotation: (1, 0, 0, 0)
    EXPECT_EQ(a.restRotation.w, 0.0f);
    EXPECT_EQ(a.restScale.x, 0.0f);  // missing Scale: 0
    const Node& b = scene.nodes[1];
    EXPECT_EQ(b.parent, &scene.nodes[0]);
    EXPECT_EQ(b.restPosition.x, 1.0f);
    EXPECT_EQ(b.restPosition.y, 2.0f);
    EXPECT_EQ(b.restPosition.z, 0.0f);
    // An empty Rotation block keeps the default x of 1, as a missing one does.
    EXPECT_EQ(b.restRotation.x, 1.0f);
    EXPECT_EQ(b.restScale.z, 3.0f);
    EXPECT_EQ(b.position.y, 2.0f);  // current pose = rest pose
    EXPECT_EQ(b.scale.z, 3.0f);
    // The node being read is already in the list: it may be its own parent.
    EXPECT_EQ(scene.nodes[2].parent, &scene.nodes[2]);
    // One written number is enough to replace the default: x is the 0 from the text, and the
    // components left out are 0.
    EXPECT_EQ(scene.nodes[2].restRotation.x, 0.0f);
    EXPECT_EQ(scene.nodes[2].restRotation.y, 0.5f);
    EXPECT_EQ(scene.nodes[3].parent, nullptr);
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::InvalidReference));
}

TEST(SceneLoader, ReferencesStayValidBeyondAnnouncedCounts) {
    // The counts in General announce one of each, while the text holds 300 nodes and 300
    // instances. They must not act as limits, and growing past them must not leave stale pointers
    // behind.
    std::string text = "General { Nodes = 1 Meshes = 1 Instances = 1 } Nodes {";
    for (int i = 0; i < 300; ++i) text += " Node { }";
    text += " } Meshes { " + QuadMesh("quad", -1) + " }  Instances {";
    for (int i = 0; i < 300; ++i)
        text += " Instance { Node = " + std::to_string(i) + " MeshName = QUAD }";
    text += " }";
    Scene scene;
    ASSERT_EQ(LoadText(scene, text), 0);
    ASSERT_EQ(scene.instances.size(), 300u);
    // Instances store raw node pointers, so both ends of the list are compared with the final
    // addresses of the nodes.
    EXPECT_EQ(scene.instances[299].node, &scene.nodes[299]);
    EXPECT_EQ(scene.instances[0].node, &scene.nodes[0]);
    // All 300 objects share row 0, so 300 instances make a single row.
    ASSERT_EQ(scene.renderQueue.RowCount(), 1);
    EXPECT_EQ(scene.renderQueue.Row(0).size(), 300u);
}

TEST(SceneLoader, SectionsOutOfOrderLeaveReferencesEmpty) {
    Scene scene;
    // Instances comes before Meshes, so the name quad finds nothing, and the mesh read later is
    // not linked afterwards. The camera asks for node 1 although node 0 is the only one.
    ASSERT_EQ(LoadText(scene,
                       "General { } Nodes { Node { } } Instances { Instance { Node = 0 "
                       "MeshName = quad } } Meshes { " +
                           QuadMesh("quad", 0) +
                           " } Materials { Material { DiffuseClr = 0xFFFFFFFF } } "
                           "Cameras { Camera { NodeID = 1 FOV = 0.5 } } "
                           "Lights { Light { NodeID = 0 IsOn = 1 Color = 0xFFFFFFFF } }"),
              0);
    ASSERT_EQ(scene.instances.size(), 1u);
    EXPECT_EQ(scene.instances[0].node, &scene.nodes[0]);
    EXPECT_EQ(scene.instances[0].mesh, nullptr);
    // An instance needs both node and mesh to get an object. Here the node was found and the mesh
    // was not.
    EXPECT_EQ(scene.instances[0].object, nullptr);
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::InstanceMeshNotFound));
    // Materials after Meshes: the subset has no material.
    ASSERT_TRUE(scene.meshes[0].geometry);
    EXPECT_EQ(scene.meshes[0].geometry->SubsetMaterial(0), nullptr);
    ASSERT_EQ(scene.cameras.size(), 1u);
    EXPECT_EQ(scene.cameras[0].node, nullptr);
    // A bad node reference costs the camera its node, but the rest of its block is still read.
    EXPECT_FLOAT_EQ(scene.cameras[0].fov, 0.5f);
    ASSERT_EQ(scene.lights.size(), 1u);
    EXPECT_EQ(scene.lights[0].node, &scene.nodes[0]);
    EXPECT_EQ(scene.lights[0].isOn, 1);
    EXPECT_EQ(scene.lights[0].color, 0xFFFFFFFFu);
    // Rows appear when an object is added, and no instance produced one.
    EXPECT_EQ(scene.renderQueue.RowCount(), 0);
}

TEST(SceneLoader, InstancesFindMeshesByNameIgnoringCase) {
    Scene scene;
    // Box and box differ in case alone, so BOX matches both of them. The second instance has a
    // mesh but no node, and the third names a mesh that has no counts and therefore no geometry.
    ASSERT_EQ(LoadText(scene,
                       "General { } Materials { Material { DiffuseClr = 0x80FFFFFF } } "
                       "Nodes { Node { } } Meshes { " +
                           QuadMesh("Box", 0) + QuadMesh("box", -1) +
                           "Mesh { Name = empty } } Instances { "
                           "Instance { Node = 0 MeshName = BOX WireColor = 0xFF00FF00 } "
                           "Instance { Node = -1 MeshName = box } "
                           "Instance { Node = 0 MeshName = Empty } }"),
              0);
    ASSERT_EQ(scene.instances.size(), 3u);
    const Instance& first = scene.instances[0];
    EXPECT_EQ(first.mesh, &scene.meshes[0]);  // the first match in file order
    EXPECT_EQ(first.wireColor, 0xFF00FF00u);
    ASSERT_NE(first.object, nullptr);
    // The material's alpha of 0x80 makes the quad's one subset transparent, so the opaque bit must
    // be absent.
    EXPECT_EQ(first.object->PartKinds(), uint32_t{PART_TRANSPARENT});
    EXPECT_EQ(scene.instances[1].node, nullptr);
    EXPECT_EQ(scene.instances[1].object, nullptr);
    // The link to the mesh is kept even though there is nothing to draw. Code that follows it has
    // to check the geometry pointer too.
    EXPECT_EQ(scene.instances[2].mesh, &scene.meshes[2]);
    EXPECT_EQ(scene.instances[2].object, nullptr);
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::InstanceNodeInvalid));
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::InstanceMeshWithoutGeometry));
    // Two of the three instances made no object, so the queue holds just the first. It stores the
    // address of the object that the instance owns.
    ASSERT_EQ(scene.renderQueue.Row(0).size(), 1u);
    EXPECT_EQ(scene.renderQueue.Row(0)[0], first.object.get());
}

// The mesh text goes into a Mesh block after its name. The geometry flag tells whether a buffer
// must exist afterwards, and an empty problem means that nothing at all may be reported.
struct MeshCase {
    const char* name;
    std::string mesh;
    bool geometry;
    std::optional<SceneProblemCode> problem;
};

TEST(SceneLoader, MeshCountsAndIndicesAreChecked) {
    // The nine numbers of one vertex. In both cases that use them the mesh has no buffer to fill,
    // and the load must still succeed.
    const std::string verts = " Verts { 0 0 0 0 0 0 0 0 0 } ";
    // A bad count or a bad index costs the mesh its whole geometry, while a bad subset range costs
    // the subset alone and keeps the buffer. Index 65536 would become 0 if it were cut to 16 bits
    // before the check, and so pass as valid. The last two cases ask for face 1 of a mesh with one
    // face, and for vertices 2 and 3 of a mesh with three.
    const MeshCase cases[] = {
        {"complete", "NVerts = 3 NFaces = 1 NSubsets = 1 Subset { } Faces { 0 1 2 }", true, {}},
        {"no subsets", "NVerts = 3 NFaces = 1 NSubsets = 0 Subset { }" + verts, false,
         SceneProblemCode::MeshCountsMissing},
        {"subset before counts", "Subset { } NVerts = 3 NFaces = 1 NSubsets = 1" + verts, false,
         SceneProblemCode::MeshCountsMissing},
        {"65537 vertices", "NVerts = 65537 NFaces = 1 NSubsets = 1 Subset { }", false,
         SceneProblemCode::MeshTooManyVertices},
        {"index at vertex count", "NVerts = 3 NFaces = 1 NSubsets = 1 Subset { } Faces { 0 1 3 }",
         false, SceneProblemCode::MeshIndexOutOfRange},
        {"negative index", "NVerts = 3 NFaces = 1 NSubsets = 1 Subset { } Faces { 0 -1 2 }", false,
         SceneProblemCode::MeshIndexOutOfRange},
        {"wrapping index", "NVerts = 3 NFaces = 1 NSubsets = 1 Subset { } Faces { 0 1 65536 }",
         false, SceneProblemCode::MeshIndexOutOfRange},
        {"faces beyond the text", "NVerts = 3 NFaces = 100000000 NSubsets = 1 Subset { }", false,
         SceneProblemCode::MeshTooLarge},
        {"subsets beyond the text", "NVerts = 3 NFaces = 1 NSubsets = 2000000000 Subset { }", false,
         SceneProblemCode::MeshTooLarge},
        {"subset past the faces",
         "NVerts = 3 NFaces = 1 NSubsets = 1 Subset { MatId = -1 StartV = 0 NVerts = 3 StartF = 1 "
         "NFaces = 1 }",
         true, SceneProblemCode::MeshSubsetOutOfRange},
        {"subset past the vertices",
         "NVerts = 3 NFaces = 1 NSubsets = 1 Subset { MatId = -1 StartV = 2 NVerts = 2 StartF = 0 "
         "NFaces = 1 }",
         true, SceneProblemCode::MeshSubsetOutOfRange},
    };
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        ASSERT_EQ(LoadText(scene, "General { } Meshes { Mesh { Name = m " + c.mesh + " } }"), 0);
        ASSERT_EQ(scene.meshes.size(), 1u);
        // The mesh entry and its name stay in the list even when the geometry is refused, so the
        // mesh can still be found by name.
        EXPECT_STREQ(scene.meshes[0].name, "m");
        EXPECT_EQ(scene.meshes[0].geometry != nullptr, c.geometry);
        if (c.problem) {
            // HasProblem asks whether the code is among those reported, so further problems would
            // not fail a case here. The branch below is stricter.
            EXPECT_TRUE(HasProblem(scene, *c.problem));
        } else {
            EXPECT_TRUE(scene.Problems().empty());
        }
    }
}

TEST(SceneLoader, SixteenBitIndicesReachAtMost65536Vertices) {
    // The highest 16-bit index is 65535, which makes 65536 vertices the most a face can reach.
    // Both texts write out all their vertices, so the larger one is refused for its count and not
    // for being too short.
    for (const int count : {65536, 65537}) {
        std::string verts;
        for (int i = 0; i < count; ++i) verts += "0 0 0 0 0 1 -1 0 0 ";
        Scene scene;
        // The face uses index 65535, the last vertex of the accepted mesh, so the top of the index
        // range is tested along with the count.
        ASSERT_EQ(LoadText(scene, "General { } Meshes { Mesh { NVerts = " + std::to_string(count) +
                                      " NFaces = 1 NSubsets = 1 Subset { } Verts { " + verts +
                                      "} Faces { 0 1 65535 } } }"),
                  0);
        EXPECT_EQ(scene.meshes[0].geometry != nullptr, count == 65536) << count;
        EXPECT_EQ(HasProblem(scene, SceneProblemCode::MeshTooManyVertices), count == 65537);
    }
}

TEST(SceneLoader, SubsetOutsideTheMeshIsLeftEmpty) {
    Scene scene;
    // The mesh has one face, number 0, and the subset starts at face 1.
    ASSERT_EQ(LoadText(scene,
                       "General { } Meshes { Mesh { NVerts = 3 NFaces = 1 NSubsets = 1 "
                       "Subset { MatId = -1 StartV = 0 NVerts = 3 StartF = 1 NFaces = 1 } "
                       "} }"),
              0);
    ASSERT_TRUE(scene.meshes[0].geometry);
    // The range is not trimmed to fit. The subset stays as if it had never been set, and a face
    // count of 0 draws nothing.
    EXPECT_EQ(scene.meshes[0].geometry->GetSubset(0).faceCount, 0);
}

TEST(SceneLoader, VerticesAndFacesFillTheBuffers) {
    Scene scene;
    // Vertex 0 gets all nine numbers, vertex 1 gets eight, and vertices 2 to 8 get none. Nine
    // vertices are declared because the octal 010 in Faces is index 8, which would be out of range
    // with fewer. Faces holds five numbers for the six indices of two faces, so the last index
    // keeps its zero fill.
    ASSERT_EQ(LoadText(scene,
                       "General { } Meshes { Mesh { Faces { 9 9 9 } NVerts = 9 NFaces = 2 "
                       "NSubsets = 1 Subset { } "
                       "Verts { 1 2 3  0 0 -1  0xFF00FF00  0.25 0.75   4 5 6  1 0 0  -1  1 } "
                       "Faces { 2 1 0  0x1 010 } } }"),
              0);
    ASSERT_TRUE(scene.meshes[0].geometry);
    const GeometryBuffer& g = *scene.meshes[0].geometry;
    EXPECT_EQ(g.Fvf(), kSceneVertexFvf);
    EXPECT_EQ(g.Stride(), 36);
    const uint8_t* v = g.Vertices();
    // A vertex is nine 4-byte fields in 36 bytes, with the colour as field 6. The buffer is raw
    // bytes, so memcpy reads a value without aliasing or alignment trouble.
    auto f = [&](int vertex, int field) {
        float value;
        std::memcpy(&value, v + vertex * 36 + field * 4, 4);
        return value;
    };
    // The colour starts at byte 24, after six floats, and is copied as an integer because its bits
    // are not a float.
    auto color = [&](int vertex) {
        uint32_t value;
        std::memcpy(&value, v + vertex * 36 + 24, 4);
        return value;
    };
    EXPECT_EQ(f(0, 0), 1.0f);
    EXPECT_EQ(f(0, 2), 3.0f);
    EXPECT_EQ(f(0, 5), -1.0f);
    EXPECT_EQ(color(0), 0xFF00FF00u);
    EXPECT_EQ(f(0, 7), 0.25f);
    EXPECT_EQ(f(0, 8), 0.75f);
    EXPECT_EQ(f(1, 0), 4.0f);
    EXPECT_EQ(color(1), 0xFFFFFFFFu);  // "%i" of -1
    EXPECT_EQ(f(1, 7), 1.0f);
    EXPECT_EQ(f(1, 8), 0.0f);  // missing at the end of the block
    EXPECT_EQ(f(2, 0), 0.0f);  // never written
    const uint16_t* faces = g.Faces();
    // The Faces block before Subset is skipped; "%i" reads hex and octal.
    const uint16_t expected[] = {2, 1, 0, 1, 8, 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(faces[i], expected[i]) << i;
    // Blocks that end early are accepted silently: neither the missing vertex number nor the
    // missing index counts as a problem.
    EXPECT_TRUE(scene.Problems().empty());
}

TEST(SceneLoader, VertexNumbersReadAsAtofReadsThem) {
    // The position in the list decides how a token is read. The seventh, 0x1F, lands in the colour
    // and is read as an integer, while the others are read as floats.
    const char* const tokens[] = {"+2.5",  "-.5",  "1e-2", "0x10",  "1.5abc",
                                  "1e-50", "0x1F", "inf",  "1e999", "-1e999"};
    std::string verts;
    for (const char* token : tokens) verts += std::string(token) + " ";
    // Ten values fill the nine of vertex 0 and start vertex 1.
    Scene scene;
    ASSERT_EQ(LoadText(scene,
                       "General { } Meshes { Mesh { NVerts = 2 NFaces = 1 NSubsets = 1 "
                       "Subset { } Verts { " +
                           verts + "} } }"),
              0);
    const uint8_t* v = scene.meshes[0].geometry->Vertices();
    // The table maps a token to its 4-byte field, with -1 for the colour, which is checked
    // separately below. Field 9 is byte 36, the first float of vertex 1.
    const int fields[] = {0, 1, 2, 3, 4, 5, -1, 7, 8, 9};  // field 6 is the colour
    for (int i = 0; i < 10; ++i) {
        if (fields[i] < 0) continue;
        float value;
        std::memcpy(&value, v + fields[i] * 4, 4);
        // atof's value, except that beyond float's range reads as the largest float.
        const double atof = ScanFloat(tokens[i]);
        // Infinity counts as beyond the range as well, so 1e999 is expected as FLT_MAX. The
        // converted value lends copysign its sign alone. 1e-50 takes the other branch and becomes
        // 0.
        const float expected = std::fabs(atof) > FLT_MAX
                                   ? std::copysign(FLT_MAX, static_cast<float>(atof))
                                   : static_cast<float>(atof);
        EXPECT_EQ(value, expected) << tokens[i];
    }
    uint32_t color;
    std::memcpy(&color, v + 24, 4);
    // Read as an integer, 0x1F is stored as the bits of 31. A float 31 would have a different bit
    // pattern.
    EXPECT_EQ(color, 0x1Fu);
}

// No infinity enters a scene: every place a float is read clamps a number
// beyond float's range to the largest float of its sign.
TEST(SceneLoader, NumbersBeyondFloatRangeAreClamped) {
    // The cases lie on both sides of the limit: 1e39 exceeds float but not double, 1e999 exceeds
    // both, and 3.4e38 is just below FLT_MAX and must come through unchanged. 1e-999 is too small
    // for either type and becomes 0.
    const struct {
        const char* token;
        float expected;
    } cases[] = {
        {"1e39", FLT_MAX},    {"-1e39", -FLT_MAX}, {"1e999", FLT_MAX},
        {"-1e999", -FLT_MAX}, {"3.4e38", 3.4e38f}, {"1e-999", 0.0f},
    };
    for (const auto& c : cases) {
        const std::string v = c.token;
        Scene scene;
        // The same token goes into twelve places, so one load covers the material, node, vertex,
        // camera, light and key readers. A POS_ROT_SCALE sample is ten numbers, three for
        // position, four for rotation and three for scale, so the token lands in position x,
        // rotation x and scale z.
        ASSERT_EQ(LoadText(scene, "General { } Materials { Material { Shininess = " + v +
                                      " ShnStrength = " + v + " } } Nodes { Node { Position { " +
                                      v + " 0 0 } Rotation { " + v + " 0 0 0 } Scale { " + v +
                                      " 1 1 } } } Meshes { Mesh { NVerts = 1 NFaces = 1 "
                                      "NSubsets = 1 Subset { } Verts { " +
                                      v + " 0 0 0 0 0 0 0 " + v +
                                      " } } } Cameras { Camera { NodeID = 0 FOV = " + v +
                                      " } } Lights { Light { NodeID = 0 Intensity = " + v +
                                      " } } Controllers { Controller { OwnerID = 0 KeyType = "
                                      "POS_ROT_SCALE NumSamples = 1 Samples { " +
                                      v + " 0 0 " + v + " 0 0 0 1 1 " + v + " } } }"),
                  0);
        const Node& node = scene.nodes[0];
        // Nine floats match the 36 bytes of one vertex. Element 6 holds colour bits, so it is left
        // out of the comparison.
        float vertex[9];
        std::memcpy(vertex, scene.meshes[0].geometry->Vertices(), sizeof vertex);
        // Ends the test if no key was stored, because the list below reads element 0 of the key
        // arrays.
        ASSERT_EQ(node.positionKeys.size(), 1u);
        const float read[] = {scene.materials[0].shininess,
                              scene.materials[0].shininessStrength,
                              node.restPosition.x,
                              node.restRotation.x,
                              node.restScale.x,
                              vertex[0],
                              vertex[8],
                              scene.cameras[0].fov,
                              scene.lights[0].intensity,
                              node.positionKeys[0].x,
                              node.rotationKeys[0].x,
                              node.scaleKeys[0].z};
        for (size_t i = 0; i < std::size(read); ++i) {
            EXPECT_EQ(read[i], c.expected) << c.token << " at value " << i;
        }
    }
}

TEST(SceneLoader, LaterSubsetBlocksFillLaterSubsets) {
    Scene scene;
    // Subset blocks fill slots in the order they appear. NSubsets = 2 leaves no slot for the third
    // block, which is reported and must not overwrite slot 0 or 1. The second block starts at
    // vertex 3 of 6, so its -1 becomes 3.
    ASSERT_EQ(LoadText(scene,
                       "General { } Materials { Material { DiffuseClr = 0xFFFFFFFF } "
                       "Material { DiffuseClr = 0x80FFFFFF } } Nodes { Node { } } "
                       "Meshes { Mesh { Name = two NVerts = 6 NFaces = 2 NSubsets = 2 "
                       "Subset { MatId = 0 StartV = 0 NVerts = 3 StartF = 0 NFaces = 1 } "
                       "Subset { MatId = 1 StartV = 3 NVerts = -1 StartF = 1 NFaces = 1 } "
                       "Subset { MatId = 0 StartV = 0 NVerts = 3 StartF = 0 NFaces = 1 } "
                       "Faces { 0 1 2 3 4 5 } } } "
                       "Instances { Instance { Node = 0 MeshName = two } }"),
              0);
    const GeometryBuffer& g = *scene.meshes[0].geometry;
    ASSERT_EQ(g.SubsetCount(), 2);
    EXPECT_EQ(g.SubsetMaterial(0), &scene.materials[0]);
    EXPECT_EQ(g.SubsetMaterial(1), &scene.materials[1]);
    EXPECT_EQ(g.GetSubset(1).firstVertex, 3);
    EXPECT_EQ(g.GetSubset(1).vertexCount, 3);  // -1: the rest of the buffer
    EXPECT_EQ(g.GetSubset(1).firstFace, 1);
    EXPECT_EQ(g.GetSubset(1).faceCount, 1);
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::MeshExtraSubset));
    const InstanceObject& object = *scene.instances[0].object;
    // Material 0 has alpha 0xFF and material 1 has 0x80, so the object carries both bits and
    // belongs to the opaque and the transparent pass of the queue.
    EXPECT_EQ(object.PartKinds(), uint32_t{PART_TRANSPARENT | PART_OPAQUE});
    EXPECT_FALSE(object.IsPartTransparent(0));
    EXPECT_TRUE(object.IsPartTransparent(1));
    // Parts are numbered like subsets, so part 1 gets the material of subset 1.
    EXPECT_EQ(object.PartMaterial(1), &scene.materials[1]);
}

TEST(SceneLoader, SubsetKeysAreReadInTheirOrderOnly) {
    Scene scene;
    // The material at index 0 exists, so a null subset material can come only from the order of
    // the keys and not from a bad index.
    ASSERT_EQ(LoadText(scene,
                       "General { } Materials { Material { } } Meshes { Mesh { NVerts = 3 "
                       "NFaces = 1 NSubsets = 1 Subset { StartV = 1 MatId = 0 NFaces = 0 } } }"),
              0);
    const GeometryBuffer& g = *scene.meshes[0].geometry;
    EXPECT_EQ(g.SubsetMaterial(0), nullptr);  // MatId came after StartV: lost
    EXPECT_EQ(g.GetSubset(0).firstVertex, 1);
    // A written NFaces = 0 is kept as it is, although the mesh has a face.
    EXPECT_EQ(g.GetSubset(0).faceCount, 0);
}

TEST(SceneLoader, ControllersSetNodeKeys) {
    Scene scene;
    // Controller 0 has ten numbers per sample: 1 2 3, 0 0 0 1 and 4 5 6 make key 0, then 7 8 9, 0
    // 0 1 0 and 1 1 1 make key 1, and the 99 left over is dropped. The next ones test a lower-case
    // key type, an unsupported key type, samples placed before their count, and an owner that is
    // not a node. The Unrelated block must leave node 2 alone.
    ASSERT_EQ(LoadText(scene,
                       "General { } Nodes { Node { } Node { } Node { } Node { } } Controllers { "
                       "Controller { OwnerID = 0 KeyType = POS_ROT_SCALE SampleRate = 2 "
                       "NumSamples = 2 Samples { 1 2 3 0 0 0 1 4 5 6  7 8 9 0 0 1 0 1 1 1 99 } } "
                       "Controller { OwnerID = 1 KeyType = pos_rot NumSamples = 1 "
                       "Samples { 1 2 3 0 0 0 1 } } "
                       "Controller { OwnerID = 2 KeyType = SCALE NumSamples = 1 Samples { 1 } } "
                       "Controller { OwnerID = 3 KeyType = POS_ROT Samples { 1 } NumSamples = 1 } "
                       "Controller { OwnerID = 7 KeyType = POS_ROT NumSamples = 1 Samples { 1 } } "
                       "Unrelated { OwnerID = 2 } }"),
              0);
    const Node& a = scene.nodes[0];
    EXPECT_EQ(a.positionKeyCount, 2);
    EXPECT_EQ(a.rotationKeyCount, 2);
    EXPECT_EQ(a.scaleKeyCount, 2);
    EXPECT_EQ(a.sampleRate, 2);
    ASSERT_EQ(a.scaleKeys.size(), 2u);
    EXPECT_EQ(a.positionKeys[1].x, 7.0f);
    EXPECT_EQ(a.rotationKeys[1].z, 1.0f);
    EXPECT_EQ(a.scaleKeys[0].z, 6.0f);
    EXPECT_EQ(a.scaleKeys[1].x, 1.0f);

    const Node& b = scene.nodes[1];  // lower-case key type accepted
    EXPECT_EQ(b.positionKeyCount, 1);
    // A POS_ROT sample has seven numbers and no scale, so the scale channel has no keys.
    EXPECT_EQ(b.scaleKeyCount, 0);
    EXPECT_EQ(b.sampleRate, 1);                     // default
    EXPECT_EQ(scene.nodes[2].positionKeyCount, 0);  // SCALE: ignored
    EXPECT_EQ(scene.nodes[3].positionKeyCount, 0);  // Samples before NumSamples
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::ControllerKeyTypeUnknown));
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::ControllerOwnerInvalid));
}

TEST(SceneLoader, ShortSampleListsAndHugeCountsStoreOnlyWhatIsWritten) {
    Scene scene;
    // A POS_ROT sample is seven numbers. The first list has nine, one whole sample and the x and y
    // of a second. The other announces two billion samples and writes one, so sizing storage by
    // the count would ask for many gigabytes.
    ASSERT_EQ(LoadText(scene,
                       "General { } Nodes { Node { } Node { } } Controllers { "
                       "Controller { OwnerID = 0 KeyType = POS_ROT NumSamples = 4 "
                       "Samples { 1 1 1 0 0 0 1  2 2 } } "
                       "Controller { OwnerID = 1 KeyType = POS_ROT NumSamples = "
                       "2000000000 Samples { 1 1 1 0 0 0 1 } } }"),
              0);
    const Node& a = scene.nodes[0];
    // The count keeps the announced number while the array holds the keys that were written,
    // including a partly written one. The two can differ, so code must check the array's size
    // before indexing it; the missing keys play as zeros.
    EXPECT_EQ(a.positionKeyCount, 4);
    ASSERT_EQ(a.positionKeys.size(), 2u);
    EXPECT_EQ(a.positionKeys[1].y, 2.0f);
    EXPECT_EQ(a.positionKeys[1].z, 0.0f);
    EXPECT_EQ(a.rotationKeys[1].w, 0.0f);
    EXPECT_EQ(scene.nodes[1].positionKeyCount, 2000000000);
    EXPECT_EQ(scene.nodes[1].positionKeys.size(), 1u);
}

TEST(SceneLoader, ALaterControllerReplacesKeys) {
    Scene scene;
    // The first controller sets counts of 2 on all three channels but writes no samples. The
    // second has the same owner and a key type without scale.
    ASSERT_EQ(LoadText(scene,
                       "General { } Nodes { Node { } } Controllers { "
                       "Controller { OwnerID = 0 KeyType = POS_ROT_SCALE NumSamples = 2 "
                       "Samples { } } "
                       "Controller { OwnerID = 0 KeyType = POS_ROT NumSamples = 1 "
                       "SampleRate = 0 Samples { 5 } } }"),
              0);
    const Node& a = scene.nodes[0];
    EXPECT_EQ(a.positionKeyCount, 1);
    // The scale channel must be reset too, or the node would mix the new position and rotation
    // keys with a scale count from the earlier controller.
    EXPECT_EQ(a.scaleKeyCount, 0);
    EXPECT_TRUE(a.scaleKeys.empty());
    // The rate is stored as written. It is the evaluation that plays a rate of 0 as 1.
    EXPECT_EQ(a.sampleRate, 0);
    ASSERT_EQ(a.positionKeys.size(), 1u);
    EXPECT_EQ(a.positionKeys[0].x, 5.0f);
}

TEST(SceneLoader, CamerasAndLights) {
    Scene scene;
    // The second camera names no node at all, and the second light names node 3 although node 0 is
    // the only one. Both entries stay in their lists with a null node, so code that uses them has
    // to check for it.
    ASSERT_EQ(LoadText(scene,
                       "General { } Nodes { Node { } } Cameras { Camera { NodeID = 0 "
                       "FOV = 0.75 } Camera { } } Lights { Light { NodeID = 0 IsOn = 7 "
                       "Color = 0xFF8040FF Intensity = 2.5 DoDiffuse = 1 DoSpecular = 0 } "
                       "Light { NodeID = 3 } }"),
              0);
    ASSERT_EQ(scene.cameras.size(), 2u);
    EXPECT_EQ(scene.cameras[0].node, &scene.nodes[0]);
    EXPECT_FLOAT_EQ(scene.cameras[0].fov, 0.75f);
    EXPECT_EQ(scene.cameras[1].node, nullptr);
    ASSERT_EQ(scene.lights.size(), 2u);
    const Light& light = scene.lights[0];
    // The written 7 is stored as 1, so the field works as a flag.
    EXPECT_EQ(light.isOn, 1);
    EXPECT_EQ(light.color, 0xFF8040FFu);
    EXPECT_FLOAT_EQ(light.intensity, 2.5f);
    EXPECT_EQ(light.doDiffuse, 1);
    EXPECT_EQ(light.doSpecular, 0);
    EXPECT_EQ(scene.lights[1].node, nullptr);
    EXPECT_EQ(scene.lights[1].isOn, 0);
    EXPECT_TRUE(HasProblem(scene, SceneProblemCode::InvalidReference));
}

TEST(SceneLoader, ScenesSharingACacheHoldOneEntryEach) {
    // Declared before the scenes and so destroyed after them, because they hold references to its
    // textures.
    TextureCache cache;
    const std::string text =
        "General { } Textures { Texture = data\\wood.tga Texture = other.tga } ";
    Scene first, second;
    ASSERT_EQ(first.LoadSceneText(nullptr, text, &cache), 0);
    // The path differs from the first scene's in case alone and must find the same entry.
    ASSERT_EQ(
        second.LoadSceneText(nullptr, "General { } Textures { Texture = DATA\\WOOD.TGA }", &cache),
        0);
    EXPECT_EQ(first.Textures(), &cache);
    // The two scenes list three textures, but wood.tga is shared, so the cache holds two entries,
    // with two references to the shared one.
    EXPECT_EQ(cache.Count(), 2);
    ASSERT_EQ(first.textures[0].texture, second.textures[0].texture);
    EXPECT_EQ(cache.ReferenceCount(first.textures[0].texture), 2);
    // Gives back one reference to each of its textures. other.tga had no other user and leaves the
    // cache, while wood.tga stays with the second scene's reference.
    first.ClearScene();
    EXPECT_EQ(cache.Count(), 1);
    EXPECT_EQ(cache.ReferenceCount(second.textures[0].texture), 1);
    second.ClearScene();
    EXPECT_EQ(cache.Count(), 0);
}

TEST(SceneLoader, LoadReplacesTheSceneAndClearEmptiesIt) {
    Scene scene;
    // Fills the frame rate, nodes, meshes, instances and queue, so the next load has something to
    // replace in each of them.
    ASSERT_EQ(LoadText(scene, "General { FrameRate = 5 } Nodes { Node { } Node { } } Meshes { " +
                                  QuadMesh("q", -1) +
                                  " } Instances { Instance { Node = 0 MeshName = q } }"),
              0);
    ASSERT_EQ(scene.renderQueue.Row(0).size(), 1u);
    ASSERT_EQ(LoadText(scene, "General { } Nodes { Node { } }"), 0);
    // The second text sets no rate, so 30 shows that defaults are restored and the old 5 is not
    // carried over.
    EXPECT_EQ(scene.frameRate, 30u);
    EXPECT_EQ(scene.nodes.size(), 1u);
    EXPECT_TRUE(scene.meshes.empty());
    EXPECT_TRUE(scene.instances.empty());
    // The queue points at objects owned by the instances, so it has to be emptied along with them
    // or a draw would follow dangling pointers.
    EXPECT_EQ(scene.renderQueue.RowCount(), 0);
    scene.ClearScene();
    EXPECT_FALSE(scene.IsLoaded());
    EXPECT_TRUE(scene.nodes.empty());
    // Clearing goes further than removing the rows: it also takes the queue back to its
    // uninitialised state.
    EXPECT_FALSE(scene.renderQueue.IsInitialised());
    scene.ClearScene();  // harmless
}

}  // namespace
}  // namespace corvale::test
