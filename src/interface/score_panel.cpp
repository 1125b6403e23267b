/*
 * Shows the score table through a pool of rows made once, so a score change refills rows instead
 * of creating them. OnCreate builds the pool and subscribes to the game controller's score event;
 * OnEnabled tries the subscription again, in case the controller did not exist earlier, and
 * refills from the current table. Both the event and the refill go through OnScoreUpdate, which
 * takes each player's team from the room's player properties.
 */
#include "interface/score_panel.h"

#include <algorithm>

#include "match/game_controller.h"
#include "platform/multiplayer.h"
#include "platform/ui.h"
#include "player/player_controller.h"

namespace mimicry {
namespace {

// Null when either the child or the component on it is missing; the code that fills a row checks
// each text before writing to it.
template <class T>
T* ChildComponent(Transform& root, const char* name) {
    Transform* child = root.FindDeep(name);
    return child != nullptr ? child->gameObject().GetComponent<T>() : nullptr;
}
GameObject* ChildObject(Transform& root, const char* name) {
    Transform* child = root.FindDeep(name);
    return child != nullptr ? &child->gameObject() : nullptr;
}
void Show(GameObject* go, bool on) {
    if (go != nullptr) go->SetActive(on);
}

}  // namespace

// Looks up just what is still null, so links from the scene data win and a second call keeps what
// the first one found.
void ScorePanelEntry::Bind() {
    if (_position == nullptr) _position = ChildComponent<Text>(transform(), "Position");
    if (_playerName == nullptr) _playerName = ChildComponent<Text>(transform(), "Name");
    if (_score == nullptr) _score = ChildComponent<Text>(transform(), "Score");
    if (_hunterIcon == nullptr) _hunterIcon = ChildObject(transform(), "HunterIcon");
    if (_propIcon == nullptr) _propIcon = ChildObject(transform(), "PropIcon");
    if (_lastIcon == nullptr) _lastIcon = ChildObject(transform(), "LastIcon");
}

void ScorePanel::OnCreate() {
    Transform* parent = &transform();
    if (_template != nullptr) {
        if (Transform* p = _template->transform().parent()) parent = p;
        _template->gameObject().SetActive(false);
    }
    _scoreItems.clear();
    for (int i = 0; i < kRows; ++i) {
        GameObject* row = world().Instantiate(_templatePath, {0, 0, 0}, {1, 0, 0, 0}, parent);
        // The pool may therefore end up shorter than kRows, which is why OnScoreUpdate goes by the
        // size of _scoreItems and not by the constant.
        if (row == nullptr) break;  // the missing template is logged once by Instantiate
        row->SetName("ScoreRow" + std::to_string(i));
        auto* entry = row->GetComponent<ScorePanelEntry>();
        if (entry == nullptr) entry = &row->AddComponent<ScorePanelEntry>();
        entry->Bind();
        row->SetActive(false);
        _scoreItems.push_back(entry);
    }
    Subscribe();
}

void ScorePanel::OnEnabled() {
    Subscribe();
    // The table may have changed while the board was closed.
    if (GameController* gc = GameController::InstanceIn(world())) OnScoreUpdate(gc->_scores);
}

void ScorePanel::Subscribe() {
    // OnCreate and each enabling come through here; without the flag, every score event would fill
    // the rows several times over.
    if (_subscribed) return;
    GameController* gc = GameController::InstanceIn(world());
    if (gc == nullptr) return;
    gc->OnScoreUpdate.Subscribe([this](const ScoreTable& t) { OnScoreUpdate(t); }, this);
    _subscribed = true;
}

void ScorePanel::OnDestroyed() {
    if (GameController* gc = GameController::InstanceIn(world())) gc->OnScoreUpdate.Unsubscribe(this);
    _subscribed = false;
}

// Any failed lookup (no room, unknown actor, property absent or not an integer) counts as a prop,
// so a filled row still gets an icon.
TEAM ScorePanel::GetPlayerTeam(int actorNumber) const {
    Multiplayer& net = Multiplayer::Of(world());
    if (!net.InRoom()) return GameProperties::PROPS;
    const NetPlayer* player = net.FindPlayer(actorNumber);
    if (player == nullptr) return GameProperties::PROPS;
    auto it = player->customProperties.find(GameProperties::PLAYER_TEAM);
    if (it == player->customProperties.end() || !it->second.IsInt()) return GameProperties::PROPS;
    return it->second.AsInt() == GameProperties::HUNTERS ? GameProperties::HUNTERS : GameProperties::PROPS;
}

void ScorePanel::OnScoreUpdate(const ScoreTable& scores) {
    // Ascending and stable: equal scores keep the table's order, so the later of two equals ranks higher.
    std::vector<ScoreEntry> walk = scores.entries();
    std::stable_sort(walk.begin(), walk.end(), [](const ScoreEntry& a, const ScoreEntry& b) { return a.score < b.score; });
    const int n = std::min<int>(static_cast<int>(walk.size()), static_cast<int>(_scoreItems.size()));
    GameController* gc = GameController::InstanceIn(world());
    Multiplayer& net = Multiplayer::Of(world());
    const int total = static_cast<int>(walk.size());
    for (int k = 0; k < total; ++k) {
        // The walk runs from lowest to highest while rows run from the top down. With 14 entries
        // and 12 rows, k = 13 fills row 0, k = 2 fills row 11, and k = 0 and 1 map to rows 13 and
        // 12, which do not exist.
        const int rowIndex = total - 1 - k;
        if (rowIndex >= n) continue;  // more players than rows: the lowest ones are left out
        ScorePanelEntry* row = _scoreItems[rowIndex];
        const ScoreEntry& e = walk[k];
        row->_player = e.actorNumber;
        const NetPlayer* player = net.InRoom() ? net.FindPlayer(e.actorNumber) : nullptr;
        row->_playerController = (gc != nullptr && player != nullptr) ? gc->FindPlayerController(*player) : nullptr;
        row->gameObject().SetActive(true);
        // The rank is rowIndex + 1: of 14 entries, k = 13 reads "1- ".
        if (row->_position) row->_position->SetText(std::to_string(total - k) + "- ");
        if (row->_playerName) row->_playerName->SetText(e.nickName);
        if (row->_score) row->_score->SetText(std::to_string(e.score));
        const bool hunter = GetPlayerTeam(e.actorNumber) == GameProperties::HUNTERS;
        Show(row->_hunterIcon, hunter);
        // Exactly one of the three icons is on. The lowest entry, k = 0, swaps the prop icon for
        // the last-place one unless that player is a hunter.
        Show(row->_propIcon, !hunter && k != 0);
        Show(row->_lastIcon, !hunter && k == 0);
    }
    // Rows filled by an earlier, longer table would otherwise keep showing players who are no
    // longer in it.
    for (int i = n; i < static_cast<int>(_scoreItems.size()); ++i) _scoreItems[i]->gameObject().SetActive(false);
}

MIMICRY_REGISTER(ScorePanelEntry, Field("_position", &ScorePanelEntry::_position),
                 Field("_playerName", &ScorePanelEntry::_playerName), Field("_score", &ScorePanelEntry::_score),
                 Field("_hunterIcon", &ScorePanelEntry::_hunterIcon), Field("_propIcon", &ScorePanelEntry::_propIcon),
                 Field("_lastIcon", &ScorePanelEntry::_lastIcon));
MIMICRY_REGISTER(ScorePanel, Field("_hunterColor", &ScorePanel::_hunterColor),
                 Field("_propColor", &ScorePanel::_propColor), Field("_template", &ScorePanel::_template),
                 Field("_templatePath", &ScorePanel::_templatePath));

}  // namespace mimicry
