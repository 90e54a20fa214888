// The vertex generators of the GridPlasm layer, free of any device: each one
// writes the 33 x 33 screen-space vertices of the warped picture for one
// frame from the layer's parameters, phase and local time, and answers
// whether the result is translucent.
//
// Vertex (i, j), row i and column j from 0 to 32, is number 33 i + j. Unless
// a generator moves them, vertices sit at (j * cellWidth, i * cellHeight), so
// the grid covers the screen. Arithmetic is single precision throughout,
// operations in the order the formulas are written.
#pragma once

#include <cstdint>

namespace corvale {

inline constexpr int kPlasmaSide = 33;
inline constexpr int kPlasmaVertexCount = kPlasmaSide * kPlasmaSide;
inline constexpr int kPlasmaCells = kPlasmaSide - 1;
inline constexpr int kPlasmaFaceCount = 2 * kPlasmaCells * kPlasmaCells;

// Screen vertex of the grid: XYZRHW | DIFFUSE | TEX1, 28 bytes.
struct PlasmaVertex {
    float x, y, z, rhw;
    uint32_t colour;  // ARGB
    float u, v;
};
static_assert(sizeof(PlasmaVertex) == 28);

// Generators by mode number; the MODE command's words pick them.
enum PlasmaMode : int32_t {
    PLASMA_SINE = 0,
    PLASMA_FROST = 1,
    PLASMA_CIRCLE = 2,
    PLASMA_PATDISPLACE = 3,
    PLASMA_FADEPLASM = 4,
    PLASMA_OTHER = 5,  // any other word: drawn by FadePlasm
};

// The layer's parameters, in the order it stores them. Their meaning varies
// by generator (see each one).
// Every parameter a script sets is kept within this magnitude, and the phase
// stays there as it advances, so that no formula meets an infinity or NaN.
inline constexpr float kPlasmaParameterLimit = 1.0e6f;

// `value` limited to +-kPlasmaParameterLimit.
inline float LimitPlasmaParameter(float value) {
    return value > kPlasmaParameterLimit    ? kPlasmaParameterLimit
           : value < -kPlasmaParameterLimit ? -kPlasmaParameterLimit
                                            : value;
}

struct PlasmaParameters {
    float centreX = 0.0f;
    float centreY = 0.0f;
    float texScale = 0.0f;
    float phase = 0.0f;
    float swing = 0.0f;
    float twist = 0.0f;
    float blendBase = 0.0f;
    float blendSwing = 0.1f;
    float cellWidth = 0.0f;  // screen width / 32
    float cellHeight = 0.0f;
};

// The low 8 bits of `value` truncated towards zero. Values outside the 32-bit
// range (and NaN) give 0, as the x86 conversion's out-of-range answer
// (0x80000000) would.
uint32_t PlasmaAlpha(float value);

// Each writes all kPlasmaVertexCount vertices and returns true when the
// result is translucent. `time` is the layer's local time in milliseconds.

// Two rotated, swaying sine warps; alpha pulses with the time between
// blendBase and blendBase + blendSwing. Opaque only when alpha is 255.
bool GenerateSine(const PlasmaParameters& parameters, uint32_t time, PlasmaVertex* vertices);
// The sine warps stretched by a row- and checker-dependent shear; always
// opaque white.
bool GenerateFrost(const PlasmaParameters& parameters, uint32_t time, PlasmaVertex* vertices);
// A disc around (centreX, centreY): rows are rings, columns angles, dark at
// the centre; alpha from blendBase.
bool GenerateCircle(const PlasmaParameters& parameters, uint32_t time, PlasmaVertex* vertices);
// The picture spread once over the screen with cells shifted in a fixed
// pattern whose size pulses; alpha from blendBase.
bool GeneratePatDisplace(const PlasmaParameters& parameters, uint32_t time, PlasmaVertex* vertices);
// Nine wandering blobs in a 640 x 480 area fade the picture in as
// texScale * phase grows from 0.5 to 1.5; opaque from then on.
bool GenerateFadePlasm(const PlasmaParameters& parameters, uint32_t time, PlasmaVertex* vertices);

// The generator of `mode` (FadePlasm for anything but 0 to 3).
bool GeneratePlasma(int32_t mode, const PlasmaParameters& parameters, uint32_t time,
                    PlasmaVertex* vertices);

// The 6144 indices of the grid: two triangles per cell, row by row, with
// diagonals alternating like a checkerboard.
void WritePlasmaIndices(uint16_t* indices);

}  // namespace corvale
