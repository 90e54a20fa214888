// The GridPlasm generators. Terms that depend only on the row or only on the
// column are formed once per frame; each is rounded to single precision where
// it is formed, so every vertex sees exactly the value the formula gives.
#include "effects/plasma_generators.h"

#include <algorithm>
#include <cmath>

namespace corvale {
namespace {

// Computes one frame of a warped picture as a 33 x 33 grid of positions, colours and texture
// coordinates. GeneratePlasma picks a generator by mode; each fills the caller's array and keeps
// nothing between frames, so equal inputs give equal vertices. PlaceOnGrid sets the positions
// except in the circle, and Sine and Frost share the terms from MakeWarpTerms. WritePlasmaIndices
// joins the same vertex numbering into triangles and does not depend on the frame.
constexpr float kInverse2_8 = 0.35714287f;  // 1 / 2.8
constexpr uint32_t kWhite = 0x00FFFFFFu;

// Per-column and per-row terms of Sine and Frost: C and E by column j, D and F
// by row i (E uses the column with the cell height, F the row with the cell
// width, as the warp was tuned).
struct WarpTerms {
    float c[kPlasmaSide];
    float cosE[kPlasmaSide];  // 20 cos E
    float d[kPlasmaSide];
    float sinF[kPlasmaSide];  // 22 sin F
};

// The grid is square, so one loop serves both directions: n is the column in c and cosE, the row
// in d and sinF. At phase 0 their first entries are 16, 20, 0 and 0.
WarpTerms MakeWarpTerms(const PlasmaParameters& p) {
    WarpTerms terms;
    const float b = p.phase / 4.0f;
    for (int n = 0; n < kPlasmaSide; ++n) {
        const float index = static_cast<float>(n);
        const float x = index * p.cellWidth;
        const float y = index * p.cellHeight;
        terms.c[n] = 16.0f * std::cos(kInverse2_8 * (0.06875f * x + 7.0f * b));
        terms.d[n] = 14.0f * std::sin(0.3125f * (0.075f * y + 7.2f * b));
        const float e = kInverse2_8 * (0.03125f * index * p.cellHeight + 4.5f * b);
        const float f = 0.3125f * (0.0125f * index * p.cellWidth + 2.8f * b);
        terms.cosE[n] = 20.0f * std::cos(e);
        terms.sinF[n] = 22.0f * std::sin(f);
    }
    return terms;
}

uint32_t WithAlpha(uint32_t alpha) {
    return alpha << 24 | kWhite;
}

// The screen position of vertex (i, j) on the regular grid.
void PlaceOnGrid(PlasmaVertex& vertex, int i, int j, const PlasmaParameters& p) {
    vertex.x = static_cast<float>(j) * p.cellWidth;
    vertex.y = static_cast<float>(i) * p.cellHeight;
    vertex.z = 1.0f;
    vertex.rhw = 1.0f;
}

}  // namespace

uint32_t PlasmaAlpha(float value) {
    // Tested before the cast because converting an out-of-range float to an integer is undefined
    // in C++. The condition is negated so that NaN, which fails both comparisons, returns here
    // too.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) return 0;
    // The mask wraps instead of saturating: 280.5 becomes 280 and then 24, and -1 becomes 255.
    return static_cast<uint32_t>(static_cast<int32_t>(value)) & 0xFFu;
}

bool GenerateSine(const PlasmaParameters& p, uint32_t time, PlasmaVertex* vertices) {
    const float s = std::sin(7.526153e-5f * static_cast<float>(time));
    // Squaring s keeps the pulse between 0 and 1 and gives one cycle in about 41.7 seconds. With
    // blendBase 0.5 and blendSwing 0.25, alpha runs from 127 to 191.
    const uint32_t alpha = PlasmaAlpha(255.0f * (p.blendBase + p.blendSwing * (s * s)));
    const uint32_t colour = WithAlpha(alpha);

    const float k = std::cos(0.01f * p.phase);
    const float rot = 0.1f * p.twist * k;
    const float cx = p.centreX + p.swing * k;
    const float cy = p.centreY + p.swing * std::sin(0.0099502485f * p.phase);
    const float cosRot = std::cos(rot), sinRot = std::sin(rot);
    const WarpTerms t = MakeWarpTerms(p);

    for (int i = 0; i < kPlasmaSide; ++i) {
        for (int j = 0; j < kPlasmaSide; ++j) {
            PlasmaVertex& vertex = vertices[i * kPlasmaSide + j];
            PlaceOnGrid(vertex, i, j, p);
            const float dx = vertex.x - cx;
            const float dy = vertex.y - cy;
            vertex.colour = colour;
            // Rotates the offset from the centre, with the column's warp added to both components
            // for u and the row's warp for v. With twist 0 this is texScale * (cosE + c + dx).
            vertex.u = p.texScale * (t.cosE[j] + (t.c[j] + dx) * cosRot + (t.c[j] + dy) * sinRot);
            vertex.v = p.texScale * (t.sinF[i] + (t.d[i] + dy) * cosRot - (t.d[i] + dx) * sinRot);
        }
    }
    return alpha != 255;
}

bool GenerateFrost(const PlasmaParameters& p, uint32_t, PlasmaVertex* vertices) {
    // Unlike in Sine, twist is already part of k, so it also drives the shear and the row stretch
    // below. With twist 0 every shear is 1.
    const float k = p.twist * std::cos(0.016666668f * p.phase);
    const float rot = 0.1f * k;
    const float cx = p.centreX + p.swing * std::cos(0.033333335f * p.phase);
    const float cy = p.centreY + p.swing * std::sin(0.024096385f * p.phase);
    const float cosRot = std::cos(rot), sinRot = std::sin(rot);
    const WarpTerms t = MakeWarpTerms(p);

    // The sideways shear depends on the row and column only through i XOR j
    // (0 to 63).
    float shear[64];
    for (int n = 0; n < 64; ++n) {
        shear[n] = std::cos(0.13f * k + 0.15f * sinRot * std::cos(0.5f * static_cast<float>(n)));
    }
    for (int i = 0; i < kPlasmaSide; ++i) {
        const float y = static_cast<float>(i) * p.cellHeight;
        // Stands in for Sine's dy and is constant along a row. With twist 0, row 32 is scaled by
        // cos(0.96), about 0.57.
        const float g = (y - cy) * std::cos(0.03f * static_cast<float>(i) * cosRot + 0.18f * k);
        for (int j = 0; j < kPlasmaSide; ++j) {
            PlasmaVertex& vertex = vertices[i * kPlasmaSide + j];
            PlaceOnGrid(vertex, i, j, p);
            const float h = (vertex.x - cx) * shear[i ^ j];
            vertex.colour = 0xFFFFFFFFu;
            vertex.u = p.texScale * (t.cosE[j] + (t.c[j] + h) * cosRot + (t.c[j] + g) * sinRot);
            vertex.v = p.texScale * (t.sinF[i] + (t.d[i] + g) * cosRot - (t.d[i] + h) * sinRot);
        }
    }
    return false;
}

bool GenerateCircle(const PlasmaParameters& p, uint32_t, PlasmaVertex* vertices) {
    const float k = p.twist * std::cos(0.016666668f * p.phase);
    // Row 32 reaches as far as the screen origin is from the centre: a centre of (320, 240) is 400
    // away, so the rings are 12.5 apart.
    const float radius = std::sqrt(p.centreX * p.centreX + p.centreY * p.centreY) / 32.0f;
    const uint32_t alpha = PlasmaAlpha(255.0f * p.blendBase);
    float cosAngle[kPlasmaSide], sinAngle[kPlasmaSide];
    for (int j = 0; j < kPlasmaSide; ++j) {
        // Screen y grows downwards, so column 8 points straight up. Column 32 has come full circle
        // to column 0 and closes the disc.
        const float angle = -static_cast<float>(j) * 0.19634955f;  // -pi/16 per column
        cosAngle[j] = std::cos(angle);
        sinAngle[j] = std::sin(angle);
    }
    for (int i = 0; i < kPlasmaSide; ++i) {
        const float ring = static_cast<float>(i) * radius;
        // Black at the centre brightening by 8 per ring. The outermost ring
        // (row 32) would need 256: it is drawn full white (255) instead, the
        // end of the same gradient.
        const uint32_t grey = static_cast<uint32_t>(std::min(8 * i, 255));
        const uint32_t colour = alpha << 24 | grey << 16 | grey << 8 | grey;
        const float v = p.texScale * static_cast<float>(i) / 32.0f + k * p.swing;
        for (int j = 0; j < kPlasmaSide; ++j) {
            PlasmaVertex& vertex = vertices[i * kPlasmaSide + j];
            vertex.x = p.centreX + ring * cosAngle[j];
            vertex.y = p.centreY + ring * sinAngle[j];
            vertex.z = 1.0f;
            vertex.rhw = 1.0f;
            vertex.colour = colour;
            // The mask gives column 32 the same value as column 0, since i XOR 32 and i agree in
            // their low five bits; the texture therefore meets itself at the seam.
            vertex.u = p.texScale * static_cast<float>((i ^ j) & 31) / 32.0f - 2.0f * k * p.swing;
            vertex.v = v;
        }
    }
    return alpha != 255;
}

bool GeneratePatDisplace(const PlasmaParameters& p, uint32_t, PlasmaVertex* vertices) {
    const float c = std::cos(p.twist * p.phase);
    const uint32_t alpha = PlasmaAlpha(255.0f * p.blendBase);
    const uint32_t colour = WithAlpha(alpha);
    // In this generator centreX and centreY are texture shifts, not a screen position, and twist
    // sets the speed of the pulse.
    const float shiftU = p.centreX * c;
    const float shiftV = p.centreY * c;
    for (int i = 0; i < kPlasmaSide; ++i) {
        for (int j = 0; j < kPlasmaSide; ++j) {
            PlasmaVertex& vertex = vertices[i * kPlasmaSide + j];
            PlaceOnGrid(vertex, i, j, p);
            vertex.colour = colour;
            // Masking with 5 gives 0, 1, 4 or 5 and with 2 gives 0 or 2. Vertex (1, 6) has XOR 7
            // and moves by 5 shiftU and 2 shiftV; vertices with i = j stay put.
            vertex.u = static_cast<float>(j) / 32.0f + shiftU * static_cast<float>((i ^ j) & 5);
            vertex.v = static_cast<float>(i) / 32.0f + shiftV * static_cast<float>((i ^ j) & 2);
        }
    }
    return alpha != 255;
}

bool GenerateFadePlasm(const PlasmaParameters& p, uint32_t, PlasmaVertex* vertices) {
    constexpr int kBlobs = 9;
    float blobX[kBlobs], blobY[kBlobs];
    // The divisors grow with n (6 to 11.6 across, 6 to 15.6 down), so later blobs drift more
    // slowly; the 37n and 85n terms spread their starting points.
    for (int b = 0; b < kBlobs; ++b) {
        const float n = static_cast<float>(b);
        blobX[b] = 320.0f * (std::cos(p.phase / (0.7f * n + 6.0f) + 37.0f * n) + 1.0f);
        blobY[b] = 240.0f * (std::sin(p.phase / (1.2f * n + 6.0f) + 85.0f * n) + 1.0f);
    }
    const float fade = std::clamp(p.texScale * p.phase - 0.5f, 0.0f, 1.0f);
    const float k = p.twist * std::cos(0.016666668f * p.phase);

    for (int i = 0; i < kPlasmaSide; ++i) {
        for (int j = 0; j < kPlasmaSide; ++j) {
            PlasmaVertex& vertex = vertices[i * kPlasmaSide + j];
            PlaceOnGrid(vertex, i, j, p);
            float sum = 0.0f;
            for (int b = 0; b < kBlobs; ++b) {
                const float dx = vertex.x - blobX[b];
                const float dy = vertex.y - blobY[b];
                const float distance = std::sqrt(dx * dx + dy * dy);
                const float wave = std::cos(0.02f * distance + static_cast<float>(b) + k);
                sum += wave * wave;
            }
            // Written so that a NaN gives 0, whatever the parameters were.
            const float level = sum / 9.0f + 2.0f * fade - 1.0f;
            // The mean of the squared cosines lies between 0 and 1. Fade 0 lowers it to 0 or less,
            // hiding everything; fade 1 raises it to at least 1; fade 0.5 leaves it as it is.
            const float h = level > 0.0f ? std::min(level, 1.0f) : 0.0f;
            // A smooth step: h = 0.5 gives 127 and h = 1 gives exactly 255, which agrees with the
            // opaque answer returned once fade reaches 1.
            const uint32_t alpha = static_cast<uint32_t>(255.0f * (h * h) * (3.0f - 2.0f * h));
            vertex.colour = WithAlpha(alpha);
            vertex.u = static_cast<float>(j) / 32.0f;
            vertex.v = static_cast<float>(i) / 32.0f;
        }
    }
    return fade < 1.0f;
}

bool GeneratePlasma(int32_t mode, const PlasmaParameters& parameters, uint32_t time,
                    PlasmaVertex* vertices) {
    switch (mode) {
        case PLASMA_SINE:
            return GenerateSine(parameters, time, vertices);
        case PLASMA_FROST:
            return GenerateFrost(parameters, time, vertices);
        case PLASMA_CIRCLE:
            return GenerateCircle(parameters, time, vertices);
        case PLASMA_PATDISPLACE:
            return GeneratePatDisplace(parameters, time, vertices);
        default:
            return GenerateFadePlasm(parameters, time, vertices);
    }
}

// The buffer must hold 32 x 32 x 6 indices. The largest one written is 1088, well within 16 bits.
void WritePlasmaIndices(uint16_t* indices) {
    for (int i = 0; i < kPlasmaCells; ++i) {
        for (int j = 0; j < kPlasmaCells; ++j) {
            const uint16_t b = static_cast<uint16_t>(kPlasmaSide * i + j);
            const uint16_t right = b + 1, below = b + kPlasmaSide, across = b + kPlasmaSide + 1;
            // Odd cells are split from right to below, even ones from b to across. Both orders
            // wind clockwise on the screen, so culling treats them alike. Cell (0, 1) gives 1, 2,
            // 34, 34, 2, 35.
            if (((i ^ j) & 1) != 0) {
                const uint16_t cell[6] = {b, right, below, below, right, across};
                std::copy(cell, cell + 6, indices);
            } else {
                const uint16_t cell[6] = {b, right, across, across, below, b};
                std::copy(cell, cell + 6, indices);
            }
            indices += 6;
        }
    }
}

}  // namespace corvale
