/*
 * Works out where each finisher stands and drives the podium's score labels and effects.
 * StandingPlace asks SpawnFor for the spot of a place, uses it directly for the first three and
 * spreads everyone else to both sides of the crowd spot. Scene objects that are not set are passed
 * over.
 */
#include "match/podium.h"

#include "platform/graphics.h"

#include <algorithm>

namespace mimicry {

GameObject* Podium::SpawnFor(int place) const {
    switch (place) {
        case 1: return _firstPlaceSpawn;
        case 2: return _secondPlaceSpawn;
        case 3: return _thirdPlaceSpawn;
        default: return _crowdSpawn;
    }
}

std::optional<glm::vec3> Podium::StandingPlace(int place) const {
    GameObject* spot = SpawnFor(place);
    // An unset spot gives no position at all, so the caller has to handle an empty result.
    if (spot == nullptr) return std::nullopt;
    const glm::vec3 at = spot->transform().position();
    if (place >= 1 && place <= 3) return at;
    // The steps are about 6.4 m wide together: the crowd starts just past them, in the podium
    // camera's view, and spaces out.
    constexpr float kFirstOff = 4.0f;
    constexpr float kSpacing = 1.1f;
    // Place 4 gives 0, and so does anything below 1, which SpawnFor also sends to the crowd.
    const int k = std::max(0, place - 4);
    const float side = k % 2 == 0 ? 1.f : -1.f;
    const glm::vec3 right = spot->transform().rotation() * glm::vec3(1.f, 0.f, 0.f);
    // The halving drops the remainder, so players pair up left and right: places 4 and 5 stand at
    // +4.0 and -4.0 m, 6 and 7 at +5.1 and -5.1 m.
    return at + right * side * (kFirstOff + kSpacing * float(k / 2));
}

void Podium::SetPlaceScore(int place, int score) {
    if (place < 1 || place > 3) return;
    // Stored before the label is looked at, so PlaceScoreText answers even when the scene has no
    // label.
    _scoreTexts[place - 1] = "Score: " + std::to_string(score);
    GameObject* labels[3] = {_firstPlaceScore, _secondPlaceScore, _thirdPlaceScore};
    if (GameObject* label = labels[place - 1]) {
        label->SetActive(true);
        if (TextLabel* text = label->GetComponent<TextLabel>()) text->text = _scoreTexts[place - 1];
    }
}

const std::string& Podium::PlaceScoreText(int place) const {
    // Static because the function returns a reference, which must outlive the call.
    static const std::string kNone;
    return place >= 1 && place <= 3 ? _scoreTexts[place - 1] : kNone;
}

void Podium::Show(bool visible) { gameObject().SetActive(visible); }

void Podium::StartCoinShower() {
    if (_coinSpawner != nullptr) _coinSpawner->SetActive(true);
}

void Podium::PlayConfetti() {
    if (_confetti == nullptr) return;
    _confetti->SetActive(true);
    if (ParticleSystem* effect = _confetti->GetComponent<ParticleSystem>()) effect->Play();
}

MIMICRY_REGISTER(Podium, Field("_firstPlaceSpawn", &Podium::_firstPlaceSpawn),
                 Field("_secondPlaceSpawn", &Podium::_secondPlaceSpawn),
                 Field("_thirdPlaceSpawn", &Podium::_thirdPlaceSpawn), Field("_crowdSpawn", &Podium::_crowdSpawn),
                 Field("_firstPlaceScore", &Podium::_firstPlaceScore),
                 Field("_secondPlaceScore", &Podium::_secondPlaceScore),
                 Field("_thirdPlaceScore", &Podium::_thirdPlaceScore), Field("_coinSpawner", &Podium::_coinSpawner),
                 Field("_confetti", &Podium::_confetti), Field("_cameraMount", &Podium::_cameraMount));

}  // namespace mimicry
