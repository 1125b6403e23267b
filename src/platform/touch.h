// The touch screen of one world: the fingers on it, latched once per frame like the other
// input devices. The platform layer (SDL finger events) and tests write touches between frames;
// the game reads them after the frame's input phase. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace mimicry {

class World;

struct Touch {
    std::int64_t id = 0;
    glm::vec2 position{0.f};  // screen pixels, y down
    glm::vec2 delta{0.f};     // movement since the last frame, pixels
    bool began = false;       // went down since the last frame
    bool ended = false;       // lifted since the last frame (listed for this one frame)
};

class TouchScreen {
public:
    explicit TouchScreen(World& world);
    ~TouchScreen();
    TouchScreen(const TouchScreen&) = delete;
    TouchScreen& operator=(const TouchScreen&) = delete;
    static TouchScreen& Of(World& world);

    // Writes (any time between frames). A finger that goes down and up before the same frame is
    // still seen for that frame, with began and ended both set: a quick tap is not lost.
    void Down(std::int64_t finger, const glm::vec2& pixels);
    void Move(std::int64_t finger, const glm::vec2& pixels);
    void Up(std::int64_t finger, const glm::vec2& pixels);

    // The fingers of this frame.
    const std::vector<Touch>& touches() const { return touches_; }
    // Whether the game runs on a touch device: a finger was ever seen, or `--touch` asked.
    bool present() const { return present_; }
    void SetPresent(bool present) { present_ = present; }

    // The input phase (hooked in when made).
    void Latch();

private:
    struct Written {
        int kind;  // 0 down, 1 move, 2 up
        std::int64_t finger;
        glm::vec2 position;
    };
    World& world_;
    std::uint64_t hook_ = 0;
    bool present_ = false;
    std::vector<Written> written_;
    std::vector<Touch> touches_;
};

}  // namespace mimicry
