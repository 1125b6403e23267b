// Frame time of the desktop client, split into simulation and rendering:
//   xvfb-run -a -s "-screen 0 1280x720x24" build/bin/render_bench [--seconds S] [--out DIR]
//       [--maps Courtyard,Harbour,...]
// First an empty scene (sky, ground, camera), then each map (the first map unless told) with 12
// characters (six hunter models and six props, walking, with shadows and name labels) and a few
// effects, seen from the map's own camera. Every run writes a screenshot; the figures go to stdout.
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "engine/desktop/desktop.h"
#include "platform/animation.h"
#include "platform/engine.h"
#include "platform/graphics.h"
#include "platform/ui.h"

using namespace mimicry;

namespace {

// Walks its object round a circle so animation, shadows and labels all move.
class Walker : public Component {
public:
    // The circle lies flat in the XZ plane at the height of center.y. Whoever adds a Walker sets
    // these fields right after adding it, and OnUpdate reads them afresh every time.
    glm::vec3 center{0.f};
    float radius = 4.f;
    float speed = 0.5f;  // radians per second
    float phase = 0.f;
    void OnUpdate() override {
        // A negative speed lets phase shrink, which walks the circle the other way. Scaling by
        // deltaTime keeps the pace the same at any frame rate.
        phase += speed * world().time().deltaTime;
        const glm::vec3 p = center + glm::vec3(std::cos(phase), 0.f, std::sin(phase)) * radius;
        transform().SetPosition(p);
        // (-sin, 0, cos) is the derivative of the position by phase, so it is the circle's
        // tangent. At phase 0 with radius 4 the object stands at center + (4, 0, 0) and looks
        // along +z.
        transform().LookAt(p + glm::vec3(-std::sin(phase), 0.f, std::cos(phase)));
        // The Animator sits on the model below this object, which is attached after the Walker and
        // may be absent when no model could be created. That is why it is looked up on each update
        // and tested for null.
        if (auto* a = GetComponentInChildren<Animator>()) a->SetBool("Walk", true);
    }
};

// Set from the command line before the first world is built, then read by Run for each window and
// by the line that heads the results.
int g_width = 1280, g_height = 720;

// Shows one world in a window of its own and returns the timings of that run. LastFrameTimes takes
// no world, so it has to be read straight after RunWindowed, before another run takes its place.
desktop::FrameTimes Run(World& world, double seconds, const std::string& shot) {
    desktop::DesktopOptions o;
    o.width = g_width;
    o.height = g_height;
    o.screenshotPath = shot;
    o.screenshotSeconds = seconds;
    desktop::RunWindowed(world, o);
    return desktop::LastFrameTimes();
}

void Print(const char* label, const desktop::FrameTimes& t) {
    // The label is padded to 30 columns but never cut, so a longer one pushes the figures of its
    // row to the right.
    std::printf("%-30s frames %4d  simulation %7.2f ms  rendering %7.2f ms (scene %7.2f, interface %5.2f, swap %5.2f)"
                "  meshes %4d  draws %4d\n",
                label, t.frames, t.simulationMs, t.renderMs, t.sceneMs, t.uiMs, t.swapMs, t.meshes, t.drawCalls);
}

}  // namespace

// Runs the scenes one after another, each in a World that is destroyed before the next is created,
// so no scene carries objects over into the next one's figures. Results are kept until the last
// run is over and then printed together.
int main(int argc, char** argv) {
    double seconds = 3;
    int quality = 2;
    std::string out = ".";
    std::vector<std::string> maps{"Courtyard"};
    // Stopping at i + 1 < argc leaves every flag a value to read, so argv[++i] stays in range. A
    // flag given last without its value is ignored, and so are unknown arguments.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "--seconds") seconds = std::atof(argv[++i]);
        else if (std::string(argv[i]) == "--out") out = argv[++i];
        else if (std::string(argv[i]) == "--quality") quality = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--width") g_width = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--height") g_height = std::atoi(argv[++i]);
        else if (std::string(argv[i]) == "--maps") {
            // The list replaces the default map instead of adding to it. An empty list leaves no
            // maps at all, and then only the two scenes without a map are measured.
            maps.clear();
            std::stringstream list(argv[++i]);
            for (std::string name; std::getline(list, name, ',');) maps.push_back(name);
        }
    }

    // Being set is enough, even to an empty value. The check comes after the arguments, so --out,
    // --width and --height apply here, while --seconds, --quality and --maps have no effect.
    if (std::getenv("MIMICRY_BENCH_LOOK") != nullptr) {
        // A small still life for judging the look: shapes of the palette on the ground.
        World world;
        GameObject& cam = world.CreateObject("MainCamera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        cam.transform().SetPosition({0, 3.5f, -9});
        cam.transform().SetEulerAngles({16, 0, 0});
        GameObject& sun = world.CreateObject("Sun");
        sun.AddComponent<Light>();
        sun.transform().SetEulerAngles({50, -35, 0});
        // shapes and colors are read with the same index, so both need as many entries as the loop
        // below has turns.
        const PrimitiveType shapes[] = {PrimitiveType::Box, PrimitiveType::Sphere, PrimitiveType::Cylinder,
                                        PrimitiveType::Capsule, PrimitiveType::Cone};
        const Color colors[] = {palette::kHunter, palette::kProp, palette::kGoal, palette::kWood, palette::kStone};
        for (int i = 0; i < 5; ++i) {
            GameObject& o = world.CreateObject("Shape");
            auto& m = o.AddComponent<MeshRenderer>();
            m.primitive = shapes[i];
            m.material.color = colors[i];
            // The row runs from x = -4 to 4 in steps of 2. The cylinder and the capsule (i of 2
            // and 3) have their centres at height 1, the others at 0.5.
            o.transform().SetPosition({-4.f + 2.f * float(i), i == 2 || i == 3 ? 1.f : 0.5f, 0});
            o.AddComponent<BlobShadow>();
        }
        // A menu panel with one of each widget.
        GameObject& canvasObject = world.CreateObject("Canvas");
        canvasObject.AddComponent<Canvas>();
        canvasObject.AddComponent<RectTransform>().Fill();
        // Creates a UI object under parent. Anchors and pivot are all (0, 0), so pos is the
        // distance from a corner of the parent to the same corner of the child, and everything
        // inside the panel moves along with it.
        auto make = [&](const char* name, Transform& parent, glm::vec2 pos, glm::vec2 size) -> GameObject& {
            GameObject& o = world.CreateObject(name, &parent);
            auto& rt = o.AddComponent<RectTransform>();
            rt.anchorMin = rt.anchorMax = {0.f, 0.f};
            rt.pivot = {0.f, 0.f};
            rt.anchoredPosition = pos;
            rt.size = size;
            return o;
        };
        GameObject& panel = make("Panel", canvasObject.transform(), {1180, 120}, {640, 840});
        panel.AddComponent<Image>().color = {1.f, 1.f, 1.f, 0.92f};
        panel.GetComponent<Image>()->cornerRadius = 28.f;
        auto& title = make("Title", panel.transform(), {40, 30}, {560, 80}).AddComponent<Text>();
        title.text = "Settings";
        title.fontSize = 60;
        title.bold = true;
        title.color = {0.16f, 0.2f, 0.32f, 1.f};
        title.shadow = false;
        auto label = [&](const char* t, float y) {
            // The rows share one grid in the panel's 640 units: a label covers 40 to 300, its
            // control starts at 300, and the widest controls end at 600, leaving 40 on either
            // side.
            auto& l = make("Label", panel.transform(), {40, y}, {260, 60}).AddComponent<Text>();
            l.text = t;
            l.fontSize = 34;
            l.alignment = TextAlign::Left;
            l.color = {0.25f, 0.3f, 0.42f, 1.f};
            l.shadow = false;
        };
        label("Music", 150);
        GameObject& slider = make("Music", panel.transform(), {300, 160}, {300, 40});
        slider.AddComponent<Slider>().SetValueWithoutNotify(0.7f);
        label("Inverse Y", 240);
        make("InverseY", panel.transform(), {300, 245}, {200, 50}).AddComponent<Toggle>().isOn = true;
        label("Frame rate", 330);
        auto& dd = make("FPS", panel.transform(), {300, 335}, {300, 60}).AddComponent<Dropdown>();
        dd.options = {"No limit", "30", "60", "144"};
        // The value is an index into the options, so they are filled in first. Counted from zero,
        // 2 is "60".
        dd.SetValueWithoutNotify(2);
        label("Name", 420);
        auto& field = make("Name", panel.transform(), {300, 425}, {300, 60}).AddComponent<InputField>();
        field.placeholder = "Your name";
        GameObject& bar = make("Cooldown", panel.transform(), {40, 530}, {560, 28});
        auto& back = bar.AddComponent<Image>();
        back.color = {0.85f, 0.88f, 0.94f, 1.f};
        // The fill is as large as the bar behind it. The level comes from fillAmount and not from
        // the width, so it can change without a new layout.
        auto& fill = make("Fill", bar.transform(), {0, 0}, {560, 28}).AddComponent<Image>();
        fill.type = ImageType::Filled;
        fill.fillAmount = 0.65f;
        fill.color = palette::kGoal;
        auto& ring = make("Ring", panel.transform(), {40, 600}, {110, 110}).AddComponent<Image>();
        ring.type = ImageType::Filled;
        ring.fillMethod = FillMethod::Radial360;
        // Of a full turn of 360 degrees, 0.4 covers 144.
        ring.fillAmount = 0.4f;
        ring.color = palette::kHunter;
        GameObject& button = make("PlayButton", panel.transform(), {180, 620}, {420, 100});
        button.AddComponent<Image>().color = palette::kProp;
        button.GetComponent<Image>()->cornerRadius = 24.f;
        button.AddComponent<Button>();
        auto& bt = make("Label", button.transform(), {0, 0}, {420, 100}).AddComponent<Text>();
        bt.text = "Play";
        bt.fontSize = 48;
        bt.bold = true;
        // Focus goes to the Button component, so this has to follow the line that adds it.
        UISystem::Of(world).SetFocus(button.GetComponent<Button>());
        GameObject& name = world.CreateObject("Name");
        name.transform().SetPosition({-2, 2.2f, 0});
        name.AddComponent<TextLabel>().text = "Hunter";
        GameObject& fx = world.CreateObject("Confetti");
        fx.transform().SetPosition({2, 0.2f, 0});
        fx.transform().SetEulerAngles({-90, 0, 0});
        auto& confetti = fx.AddComponent<ParticleSystem>();
        confetti.ApplyPreset(ParticlePreset::Confetti);
        confetti.Play();
        // The capture link, from the box to the sphere.
        GameObject& link = world.CreateObject("Link");
        // The ends repeat the x of the first two shapes, -4 for the box and -2 for the sphere. If
        // the row above moves, these must move too.
        link.transform().SetPosition({-4, 1.2f, 0});
        GameObject& linkEnd = world.CreateObject("LinkEnd");
        linkEnd.transform().SetPosition({-2, 1.f, 0});
        auto& wave = link.AddComponent<WaveLine>();
        wave.SetTarget(&linkEnd);
        wave.waveFrequency = 3.f;
        // No LineRenderer is added here: the code relies on WaveLine having brought one along by
        // the time AddComponent returns.
        auto& lr = *link.GetComponent<LineRenderer>();
        lr.SetColors(palette::kHunter, palette::kGoal);
        // A fixed 0.4 seconds is enough for a picture. The timings are dropped, and the program
        // ends here without measuring anything.
        Run(world, 0.4, out + "/bench_look.png");
        return 0;
    }
    // Declared outside the block so the figures outlive the World they were taken from.
    desktop::FrameTimes empty;
    {
        World world;
        GameObject& cam = world.CreateObject("MainCamera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        cam.transform().SetPosition({0, 6, -16});
        cam.transform().SetEulerAngles({18, 0, 0});
        GameObject& sun = world.CreateObject("Sun");
        sun.AddComponent<Light>();
        sun.transform().SetEulerAngles({50, -35, 0});
        // The level is reached through the world, so every new World has to be given it again
        // before its run.
        Graphics::Of(world).display().qualityLevel = quality;
        empty = Run(world, seconds, out + "/bench_empty.png");
    }

    // One entry per map in the order of maps. The table at the end pairs the two by index, so no
    // map may be skipped in this loop.
    std::vector<desktop::FrameTimes> full;
    for (const std::string& map : maps) {
        World world;
        world.LoadScene(world.SceneIndexByPath(map));
        // Characters 0 to 5 take these and 6 to 11 the props, at i - 6. Two of the four hunter
        // models appear twice to make six.
        const char* hunters[] = {"Items/Hunters/Default", "Items/Hunters/Ninja", "Items/Hunters/Ranger",
                                 "Items/Hunters/Robot", "Items/Hunters/Default", "Items/Hunters/Ninja"};
        const char* props[] = {"Items/Props/Barrel", "Items/Props/Crate", "Items/Props/Chair",
                               "Items/Props/Pumpkin", "Items/Props/FlowerPot", "Items/Props/Lantern"};
        for (int i = 0; i < 12; ++i) {
            GameObject& c = world.CreateObject("Character" + std::to_string(i));
            auto& w = c.AddComponent<Walker>();
            w.center = {0.f, 1.2f, -4.f};
            // The radii are 3, 5, 7 and 9, with three characters on each circle: 0, 4 and 8 share
            // the innermost.
            w.radius = 3.f + float(i % 4) * 2.f;
            // Twelve steps of 0.52 make 6.24, just short of a full turn of about 6.28, so the
            // characters start spread all the way round.
            w.phase = float(i) * 0.52f;
            // Characters on one circle have i of the same parity, hence the same speed and
            // direction. They keep their starting gaps of about a third of the circle and never
            // catch up with each other, while neighbouring circles turn in opposite ways.
            w.speed = (i % 2 == 0 ? 0.35f : -0.3f);
            GameObject* model = world.Instantiate(i < 6 ? hunters[i] : props[i - 6], {0, 0, 0}, {1, 0, 0, 0}, &c.transform());
            // Without a model the character still walks with its shadow and label, so the run goes
            // on, but its figures then cover less drawing.
            if (model != nullptr) {
                // The parent moves at height 1.2, so -1.2 puts the model's origin at height 0. The
                // label further down is offset by +1.2 and ends up at 2.4.
                model->transform().SetLocalPosition({0.f, -1.2f, 0.f});
                model->AddComponent<Animator>();
            }
            c.AddComponent<BlobShadow>().radius = 0.6f;
            GameObject& label = world.CreateObject("Name", &c.transform());
            label.transform().SetLocalPosition({0.f, 1.2f, 0.f});
            auto& t = label.AddComponent<TextLabel>();
            t.text = "Player " + std::to_string(i + 1);
        }
        GameObject& fx = world.CreateObject("Effects");
        fx.transform().SetPosition({0, 1, -4});
        auto& smoke = fx.AddComponent<ParticleSystem>();
        smoke.ApplyPreset(ParticlePreset::Smoke);
        smoke.Play();
        Graphics::Of(world).display().qualityLevel = quality;
        std::string shot = map;
        // The cast matters because tolower is undefined for negative char values other than EOF.
        // Only the file name is lowered: Harbour is loaded as written and saved as
        // bench_harbour.png. A map listed twice overwrites its first picture but keeps both rows
        // of figures.
        for (char& ch : shot) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        full.push_back(Run(world, seconds, out + "/bench_" + shot + ".png"));
        // Printed while the world still exists, so the positions are those the labels had when the
        // run ended.
        if (std::getenv("MIMICRY_BENCH_DEBUG") != nullptr) {
            for (TextLabel* l : world.FindObjectsOfType<TextLabel>(true)) {
                const glm::vec3 p = l->transform().position();
                std::printf("label %s active %d at %.1f %.1f %.1f\n", l->text.c_str(), int(l->isActiveAndEnabled()), p.x, p.y, p.z);
            }
        }
    }
    // The character tab's pictures: two turning models drawn every frame (400 and 256 pixels),
    // and 60 still icons of 256 pixels, drawn once each, a few a frame.
    desktop::FrameTimes views;
    {
        // Camera, sun, quality and duration match the empty scene, so the difference between the
        // two rows is the cost of the offscreen views.
        World world;
        GameObject& cam = world.CreateObject("MainCamera");
        cam.SetTag("MainCamera");
        cam.AddComponent<Camera>();
        cam.transform().SetPosition({0, 6, -16});
        cam.transform().SetEulerAngles({18, 0, 0});
        GameObject& sun = world.CreateObject("Sun");
        sun.AddComponent<Light>();
        sun.transform().SetEulerAngles({50, -35, 0});
        Graphics::Of(world).display().qualityLevel = quality;
        auto model = [&](const std::string& name, int pixels, bool live, float x) {
            GameObject& root = world.CreateObject(name);
            // The models stand in a row 1000 units below the scene, away from what the main camera
            // looks at. They are 5 units apart: previews at x = 0 and 5, icons from 10 to 305.
            root.transform().SetPosition({x, -1000.f, 0.f});
            auto& view = root.AddComponent<OffscreenView>();
            view.name = name;
            view.width = view.height = pixels;
            view.live = live;
            // A hunter's worth of shapes: body, head, limbs, hat.
            const PrimitiveType parts[] = {PrimitiveType::Capsule, PrimitiveType::Sphere, PrimitiveType::Capsule,
                                           PrimitiveType::Capsule, PrimitiveType::Capsule, PrimitiveType::Cylinder,
                                           PrimitiveType::Box, PrimitiveType::Sphere};
            for (int i = 0; i < 8; ++i) {
                GameObject& part = world.CreateObject("Part", &root.transform());
                // The parts climb by 0.2 and shift sideways in a cycle of three, so the last (i =
                // 7) sits at x = 0.1, y = 1.4. The whole figure stays well inside its 5-unit place
                // in the row.
                part.transform().SetLocalPosition({0.1f * float(i % 3), 0.2f * float(i), 0.f});
                part.transform().SetLocalScale(glm::vec3(0.4f));
                part.AddComponent<MeshRenderer>().primitive = parts[i];
            }
        };
        model("PlayerPreview", 400, true, 0.f);
        model("PropPreview", 256, true, 5.f);
        // With the two previews this makes 62 views of 8 parts each, 496 mesh objects in all.
        for (int i = 0; i < 60; ++i) model("icon/" + std::to_string(i), 256, false, 10.f + 5.f * float(i));
        views = Run(world, seconds, out + "/bench_views.png");
    }
    // Quality and window size are the same for every row, so they are printed once above the
    // table.
    std::printf("quality %d, %dx%d\n", quality, g_width, g_height);
    Print("empty scene", empty);
    for (std::size_t i = 0; i < maps.size(); ++i) Print((maps[i] + ", 12 characters").c_str(), full[i]);
    Print("empty + 2 previews, 60 icons", views);
    return 0;
}
