#include <algorithm>

#include "match/game_controller.h"
#include "match/game_properties.h"
#include "match/game_utilities.h"

namespace mimicry {

int MoppleUtilities::HunterCountFor(int players, int hunterRatio) {
    // A ratio from a hand-written room is taken within the offered range, never divided by zero.
    const int ratio = std::clamp(hunterRatio, GameProperties::MIN_HUNTER_RATIO, GameProperties::MAX_HUNTER_RATIO);
    // At least one prop stays (the bound decides for two players), and the lower bound wins for a
    // lone player: the choice still names one hunter.
    return std::max(1, std::min(players / (ratio + 1), players - 1));
}

void MoppleUtilities::ChooseHunters(World& world, int hunterRatio) {
    Multiplayer& mp = Multiplayer::Of(world);
    if (!mp.IsMasterClient() || !mp.InRoom()) return;
    const std::vector<const NetPlayer*> players = mp.PlayerList();
    const int n = int(players.size());
    const int wanted = HunterCountFor(n, hunterRatio);

    std::vector<int> list;
    for (int i = 0; i < n; ++i) {
        const auto& props = players[std::size_t(i)]->customProperties;
        auto it = props.find(GameProperties::PLAYER_WAS_HUNTER);
        if (it == props.end() || !it->second.AsBool()) list.push_back(i);
    }
    Random& random = world.random();
    while (int(list.size()) > wanted) {
        list.erase(list.begin() + random.Range(0, int(list.size())));
    }
    if (int(list.size()) < wanted) {
        // Everybody has been hunter: the rotation starts over.
        for (const NetPlayer* player : players) {
            mp.SetPlayerProperties(player->actorNumber, {{GameProperties::PLAYER_WAS_HUNTER, Value()}});
        }
        while (int(list.size()) < wanted) {
            // RandomExceptList wants the excluded values in ascending order.
            std::vector<int> sorted = list;
            std::sort(sorted.begin(), sorted.end());
            list.push_back(GameUtilities::RandomExceptList(random, n, sorted));
        }
    }

    mp.SetRoomProperties({{GameProperties::ROUND_HUNTER_CHOSEN, Value(true)}});
    Logger::Log("We have # of Hunters: " + std::to_string(list.size()));
    GameController* controller = GameController::InstanceIn(world);
    for (int i = 0; i < n; ++i) {
        const NetPlayer& player = *players[std::size_t(i)];
        const bool hunter = std::find(list.begin(), list.end(), i) != list.end();
        const TEAM side = hunter ? GameProperties::HUNTERS : GameProperties::PROPS;
        mp.SetPlayerProperties(player.actorNumber, {{GameProperties::NEXT_PLAYER_TEAM, Value(std::int32_t(side))}});
        // Players coming in before these writes are back get their sides counted against these.
        if (controller != nullptr) controller->RememberSideGiven(player.actorNumber, side);
        Logger::Log("Player " + LogSafe(player.nickName) + (hunter ? " is a Hunter" : " is a Prop"));
    }
}

namespace {
Routine PullRoutine(Ref<GameObject> target, glm::vec3 position, float time) {
    GameObject* object = target.get();
    if (object == nullptr) co_return;
    const glm::vec3 start = object->transform().position();
    float elapsed = 0.f;
    while (elapsed < time) {
        co_await EndOfFrame();
        object = target.get();
        if (object == nullptr) co_return;
        elapsed += object->world().time().deltaTime;
        const float t = time > 0.f ? std::clamp(elapsed / time, 0.f, 1.f) : 1.f;
        object->transform().SetPosition(start + (position - start) * t);
    }
    if ((object = target.get()) != nullptr) object->transform().SetPosition(position);
}
}  // namespace

RoutineHandle MoppleUtilities::PullObject(Component& owner, Transform& target, const glm::vec3& position, float time) {
    return owner.StartRoutine(PullRoutine(Ref<GameObject>(&target.gameObject()), position, time));
}

}  // namespace mimicry
