// What a drawn frame must have, read from a PNG the game wrote: the checks of the start-up
// screenshot and of the round-state pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>

#include <glm/vec3.hpp>
#include <stb_image.h>

namespace mimicry::desktop {

// A rectangle in screen pixels, y down.
struct Box {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct Picture {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> rgb{nullptr, stbi_image_free};

    bool Load(const std::string& path) {
        int n = 0;
        rgb.reset(stbi_load(path.c_str(), &width, &height, &n, 3));
        return rgb != nullptr;
    }
    const unsigned char* At(int x, int y) const { return rgb.get() + (std::size_t(y) * width + x) * 3; }

    // The share of the box's pixels (clipped to the picture) within a small distance of
    // `colour` (0..1 per channel): glyphs in their own colour, with their anti-aliased edges left out.
    double ShareNear(const Box& box, const glm::vec3& colour, float distance = 0.2f) const {
        const int x0 = std::clamp(int(std::floor(box.x0)), 0, width), x1 = std::clamp(int(std::ceil(box.x1)), 0, width);
        const int y0 = std::clamp(int(std::floor(box.y0)), 0, height), y1 = std::clamp(int(std::ceil(box.y1)), 0, height);
        if (x1 <= x0 || y1 <= y0) return 0;
        long near = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const unsigned char* p = At(x, y);
                const glm::vec3 d = glm::vec3(p[0], p[1], p[2]) / 255.f - colour;
                if (d.x * d.x + d.y * d.y + d.z * d.z < distance * distance) ++near;
            }
        }
        return double(near) / double((x1 - x0) * (y1 - y0));
    }
};

// Why the picture looks like a frame that was not drawn (one flat colour, no light and shade,
// one colour over almost everything), or "" when it does not.
inline std::string FlatFrameFault(const Picture& picture) {
    std::map<int, int> counts;
    int lo = 255, hi = 0;
    const int pixels = picture.width * picture.height;
    for (int i = 0; i < pixels; ++i) {
        const unsigned char* p = picture.rgb.get() + i * 3;
        ++counts[(p[0] >> 3) << 10 | (p[1] >> 3) << 5 | (p[2] >> 3)];
        const int lum = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
        lo = std::min(lo, lum);
        hi = std::max(hi, lum);
    }
    int top = 0;
    for (const auto& [c, k] : counts) top = std::max(top, k);
    if (counts.size() < 64) return "only " + std::to_string(counts.size()) + " colours";
    if (hi - lo < 60) return "brightness spread of " + std::to_string(hi - lo) + " only";
    if (double(top) / double(pixels) >= 0.6) return "one colour covers " + std::to_string(100 * top / pixels) + "%";
    return "";
}

}  // namespace mimicry::desktop
