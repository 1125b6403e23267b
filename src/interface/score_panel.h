// The scoreboard: one row per player of the room, highest score first.
#pragma once

#include <string>
#include <vector>

#include "match/game_properties.h"
#include "platform/engine.h"
#include "platform/graphics.h"

namespace mimicry {

class Image;
class PlayerController;
class ScoreTable;
class Text;

// One row. Its widgets are found by child name when the file does not set them.
class ScorePanelEntry : public Component {
    MIMICRY_COMPONENT(ScorePanelEntry)
public:
    Text* _position = nullptr;    // "Position"
    Text* _playerName = nullptr;  // "Name"
    Text* _score = nullptr;       // "Score"
    GameObject* _hunterIcon = nullptr;  // "HunterIcon"
    GameObject* _propIcon = nullptr;    // "PropIcon"
    GameObject* _lastIcon = nullptr;    // "LastIcon"

    int _player = 0;  // actor number of the row's player
    Ref<PlayerController> _playerController;

    // Finds the widgets that are not set (rows made at run time).
    void Bind();
    void OnCreate() override { Bind(); }
};

class ScorePanel : public Component {
    MIMICRY_COMPONENT(ScorePanel)
public:
    static constexpr int kRows = 12;  // the room maximum

    Color _hunterColor = palette::kHunter;
    Color _propColor = palette::kProp;
    // The row in the scene that shows where rows go (hidden), and the template rows are built
    // from; rows go under the template row's parent, or under this panel without one.
    ScorePanelEntry* _template = nullptr;
    std::string _templatePath = "UI/ScorePanelEntry";
    std::vector<ScorePanelEntry*> _scoreItems;

    void OnScoreUpdate(const ScoreTable& scores);
    TEAM GetPlayerTeam(int actorNumber) const;

    void OnCreate() override;
    void OnEnabled() override;
    void OnDestroyed() override;

private:
    void Subscribe();
    bool _subscribed = false;
};

}  // namespace mimicry
