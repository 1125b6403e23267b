// The podium set-up of a map: where the three best players stand, the score above each place,
// the crowd, the coin shower and the confetti. Hidden at every scene start; the end-of-game
// sequence of Level shows it.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "platform/engine.h"

namespace mimicry {

class Podium : public Component {
    MIMICRY_COMPONENT(Podium)
public:
    GameObject* _firstPlaceSpawn = nullptr;
    GameObject* _secondPlaceSpawn = nullptr;
    GameObject* _thirdPlaceSpawn = nullptr;
    GameObject* _crowdSpawn = nullptr;
    GameObject* _firstPlaceScore = nullptr;  // 3D text labels
    GameObject* _secondPlaceScore = nullptr;
    GameObject* _thirdPlaceScore = nullptr;
    GameObject* _coinSpawner = nullptr;
    GameObject* _confetti = nullptr;
    // Where the main camera sits while it flies over the podium.
    GameObject* _cameraMount = nullptr;

    // Place 1, 2 or 3 (anything else: the crowd).
    GameObject* SpawnFor(int place) const;
    // Where the player on `place` stands: on its step, or for the crowd (place 4 on) in a row
    // beside the steps, one after another on alternate sides, never in front of the winners.
    std::optional<glm::vec3> StandingPlace(int place) const;
    // "Score: <score>" on the label of place 1, 2 or 3; other places are ignored.
    void SetPlaceScore(int place, int score);
    const std::string& PlaceScoreText(int place) const;
    void Show(bool visible);
    void StartCoinShower();
    void PlayConfetti();

private:
    std::array<std::string, 3> _scoreTexts;
};

}  // namespace mimicry
