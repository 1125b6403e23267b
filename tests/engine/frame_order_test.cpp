// The order in which the engine calls components, and how routines follow the clock.
#include <gtest/gtest.h>

#include "platform/engine.h"
#include "support/log_capture.h"

namespace mimicry {
namespace {

// Runs small worlds frame by frame and compares what happened with exact expected lists. Recorder
// components write their lifecycle calls through this shared pointer into the list of the running
// fixture, and Timed components keep a log of their own from inside a routine. Each fixture test
// acts on the world, steps it, then compares the list, often clearing it first so that only the
// latest step counts. The last two tests need no fixture: they check that two worlds keep separate
// state, and that event handlers can be removed during a raise.
std::vector<std::string>* g_calls = nullptr;

class Recorder : public Component {
public:
    explicit Recorder(std::string l = "r") : label(std::move(l)) {}
    std::string label;
    void Note(const std::string& what) {
        if (g_calls != nullptr) g_calls->push_back(label + "." + what);
    }
    void OnCreate() override { Note("create"); }
    void OnEnabled() override { Note("enable"); }
    void OnStart() override { Note("start"); }
    void OnFixedStep() override { Note("fixed"); }
    void OnUpdate() override { Note("update"); }
    void OnLateUpdate() override { Note("late"); }
    void OnDisabled() override { Note("disable"); }
    void OnDestroyed() override { Note("destroy"); }
};

class FrameOrderTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls = &calls; }
    // Runs before the fixture's members are destroyed, so the calls Recorders get while the world
    // is torn down are dropped by the null check in Note.
    void TearDown() override { g_calls = nullptr; }
    std::vector<std::string> calls;
    World world;
    // Declared after the world it points to, so it is destroyed first.
    test::LogCapture log{&world};
};

TEST_F(FrameOrderTest, ComponentCallsFollowTheFrame) {
    GameObject& object = world.CreateObject("a");
    object.AddComponent<Recorder>();
    EXPECT_EQ(calls, (std::vector<std::string>{"r.create", "r.enable"}));
    calls.clear();
    world.RunFrame(0.02f);
    EXPECT_EQ(calls, (std::vector<std::string>{"r.start", "r.fixed", "r.update", "r.late"}));
    calls.clear();
    // The id is taken now because the reference is no longer usable once the frame below has
    // removed the object.
    const ObjectId id = object.id();
    // Destroy only marks the object: it still gets its update and late calls in the next frame,
    // and goes at that frame's end.
    world.Destroy(object);
    world.RunFrame(0.01f);  // less than a fixed step: no fixed call
    EXPECT_EQ(calls, (std::vector<std::string>{"r.update", "r.late", "r.disable", "r.destroy"}));
    EXPECT_EQ(world.FindObject(id), nullptr);
}

TEST_F(FrameOrderTest, ObjectsMadeDuringAFrameStartNextFrameAndInactiveOnesWait) {
    struct Spawner : Component {
        void OnUpdate() override {
            // Without this guard every frame would add another child, and the second frame's list
            // would hold a second "c.create".
            if (spawned) return;
            spawned = true;
            world().CreateObject("child").AddComponent<Recorder>("c");
        }
        bool spawned = false;
    };
    world.CreateObject("spawner").AddComponent<Spawner>();
    world.RunFrame(0.005f);
    // Creation and enabling happen inside AddComponent; start, update and late are held back
    // although the spawning frame is still running.
    EXPECT_EQ(calls, (std::vector<std::string>{"c.create", "c.enable"}));
    calls.clear();
    world.RunFrame(0.005f);
    EXPECT_EQ(calls, (std::vector<std::string>{"c.start", "c.update", "c.late"}));

    calls.clear();
    GameObject& hidden = world.CreateObject("hidden");
    // Must come before AddComponent: on an active object create and enable would run at once, as
    // in the first test.
    hidden.SetActive(false);
    hidden.AddComponent<Recorder>("h");
    world.RunFrame(0.01f);
    EXPECT_TRUE(std::none_of(calls.begin(), calls.end(), [](auto& c) { return c[0] == 'h'; }));
    calls.clear();
    // Activation itself makes the two held-back calls, with no frame run in between.
    hidden.SetActive(true);
    EXPECT_EQ(calls, (std::vector<std::string>{"h.create", "h.enable"}));
}

TEST_F(FrameOrderTest, DestroyingAParentTakesItsChildrenFirst) {
    GameObject& parent = world.CreateObject("p");
    parent.AddComponent<Recorder>("p");
    GameObject& child = world.CreateObject("c", &parent.transform());
    child.AddComponent<Recorder>("c");
    world.RunFrame(0.01f);
    calls.clear();
    Ref<GameObject> childRef = &child;
    world.Destroy(parent);
    EXPECT_TRUE(childRef);  // still there until the frame ends
    world.RunFrame(0.01f);
    EXPECT_FALSE(childRef);
    // The same frame first makes its ordinary calls on both objects, so only the last four entries
    // are compared. Both objects are disabled before either is destroyed, child first in each
    // pass.
    const std::vector<std::string> tail(calls.end() - 4, calls.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"c.disable", "p.disable", "c.destroy", "p.destroy"}));
}

class Timed : public Component {
public:
    std::vector<std::string> log;
    RoutineHandle handle;
    Routine Run() {
        log.push_back("begin");
        co_await Wait(1.0);
        // Rounds to whole hundredths, so a clock that sums 0.1f steps to 0.9999 or 1.0001 still
        // logs 100.
        log.push_back("second@" + std::to_string(int(world().time().time * 100 + 0.5)));
        co_await NextFrame();
        log.push_back("frame@" + std::to_string(world().time().frameCount));
        co_await EndOfFrame();
        log.push_back("end");
    }
};

TEST_F(FrameOrderTest, RoutinesWaitOnTheSteppedClock) {
    Timed& t = world.CreateObject("t").AddComponent<Timed>();
    t.handle = t.StartRoutine(t.Run());
    EXPECT_EQ(t.log, (std::vector<std::string>{"begin"}));  // ran up to its first wait at once
    world.Advance(0.9, 0.1f);
    EXPECT_EQ(t.log.size(), 1u);
    world.RunFrame(0.1f);  // t = 1.0
    ASSERT_EQ(t.log.size(), 2u);
    EXPECT_EQ(t.log[1], "second@100");
    // Read after the frame that ended the wait, so the routine's NextFrame must resume at this
    // count plus one.
    const auto frame = world.time().frameCount;
    world.RunFrame(0.1f);
    ASSERT_EQ(t.log.size(), 4u);  // next frame, then end of that same frame
    EXPECT_EQ(t.log[2], "frame@" + std::to_string(frame + 1));
    EXPECT_EQ(t.log[3], "end");
}

TEST_F(FrameOrderTest, RoutinesStopByHandleAndWithTheirOwner) {
    Timed& a = world.CreateObject("a").AddComponent<Timed>();
    Timed& b = world.CreateObject("b").AddComponent<Timed>();
    a.handle = a.StartRoutine(a.Run());
    b.handle = b.StartRoutine(b.Run());
    a.StopRoutine(a.handle);
    EXPECT_FALSE(a.handle);
    world.Destroy(b.gameObject());
    // Twice the routines' 1.0 s wait, so either one would have logged "second" had it survived.
    // Only a's log can be read afterwards, since b is gone with its object; the routine count
    // covers b.
    world.Advance(2.0, 0.1f);
    EXPECT_EQ(a.log.size(), 1u);
    EXPECT_EQ(world.routineCount(), 0u);
}

TEST(WorldIsolation, TwoWorldsShareNothing) {
    World a(WorldOptions{.name = "a", .seed = 7});
    World b(WorldOptions{.name = "b", .seed = 7});
    a.CreateObject("only-in-a").SetTag("Player");
    a.prefs().SetInt("Coins", 10);
    EXPECT_EQ(b.FindWithTag("Player"), nullptr);
    EXPECT_FALSE(b.prefs().HasKey("Coins"));
    // Same seed, separate generators: a draw in one does not move the other.
    const int first = a.random().Range(0, 1000000);
    // An extra draw from a only. With a shared generator b would now give the third number instead
    // of matching a's first.
    a.random().Range(0, 1000000);
    EXPECT_EQ(b.random().Range(0, 1000000), first);
    struct Counter {
        int n = 0;
    };
    a.Get<Counter>().n = 3;
    EXPECT_EQ(b.Get<Counter>().n, 0);
}

TEST(Events, HandlersMayUnsubscribeWhileRaised) {
    Event<int> event;
    std::vector<int> seen;
    // Captured by reference, because the token exists only after the second Subscribe, which
    // follows the handler that uses it.
    EventToken second = 0;
    event.Subscribe([&](int v) {
        seen.push_back(v);
        event.Unsubscribe(second);
    });
    second = event.Subscribe([&](int v) { seen.push_back(v * 10); });
    int owner = 0;
    // The address of owner serves as a key, so the handler can be removed without keeping its
    // token.
    event.Subscribe([&](int v) { seen.push_back(v * 100); }, &owner);
    event.Invoke(1);
    event.Unsubscribe(&owner);
    event.Invoke(2);
    // Invoke(1) gives 1, skips the handler just removed (no 10), then gives 100. Invoke(2) gives
    // only 2, as the owner's handler is gone too; the first handler then unsubscribes an already
    // removed token, which does nothing.
    EXPECT_EQ(seen, (std::vector<int>{1, 100, 2}));
}

}  // namespace
}  // namespace mimicry
