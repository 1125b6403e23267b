/*
 * Plays in-game adverts for the shop's own items and pays coins for watching one to the end. A
 * RewardedAdvert button initialises the shared AdvertService, loads its placement and asks for a
 * showing; the service checks its state and hands over to the scene's AdvertPanel. The panel picks
 * an item, runs the countdown and reports completed or skipped to the service, which passes the
 * result to the listener. The order is initialise, load, show, and each showing uses up its load.
 */
#include "services/adverts.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "interface/ui_transition.h"
#include "platform/ui.h"
#include "progression/coin_widget.h"
#include "progression/customization.h"
#include "progression/customization_menu.h"
#include "progression/economy.h"
#include "progression/item_icons.h"
#include "progression/item_type.h"
#include "progression/unlockables.h"
#include "settings/localization.h"
#include "settings/localized_text.h"

namespace mimicry {

MIMICRY_REGISTER(AdvertPanel, Field("_itemImage", &AdvertPanel::_itemImage), Field("_itemName", &AdvertPanel::_itemName),
                 Field("_itemPrice", &AdvertPanel::_itemPrice), Field("_timeLeft", &AdvertPanel::_timeLeft),
                 Field("_progressFill", &AdvertPanel::_progressFill), Field("_skipButton", &AdvertPanel::_skipButton));
MIMICRY_REGISTER(RewardedAdvert, Field("_coinWidget", &RewardedAdvert::_coinWidget),
                 Field("_coinsToReward", &RewardedAdvert::_coinsToReward),
                 Field("_counterToTriggerInterval", &RewardedAdvert::_counterToTriggerInterval),
                 Field("_minutesIntervalReward", &RewardedAdvert::_minutesIntervalReward),
                 Field("myGameIdAndroid", &RewardedAdvert::myGameIdAndroid),
                 Field("myGameIdIOS", &RewardedAdvert::myGameIdIOS),
                 Field("adUnitIdAndroid", &RewardedAdvert::adUnitIdAndroid),
                 Field("adUnitIdIOS", &RewardedAdvert::adUnitIdIOS), Field("_testMode", &RewardedAdvert::_testMode),
                 Field("_rewardText", &RewardedAdvert::_rewardText));

std::string_view AdvertErrorName(AdvertError error) {
    switch (error) {
        case AdvertError::NONE: return "NONE";
        case AdvertError::NOT_INITIALIZED: return "NOT_INITIALIZED";
        case AdvertError::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case AdvertError::NOT_READY: return "NOT_READY";
        case AdvertError::ALREADY_SHOWING: return "ALREADY_SHOWING";
    }
    return "UNKNOWN";
}

namespace {

void SetText(GameObject* object, const std::string& value) {
    if (object == nullptr) return;
    if (Text* text = object->GetComponent<Text>()) text->SetText(value);
}

bool Digits(const std::string& s) {
    // The empty check is needed because all_of is true for an empty string. The unsigned char
    // keeps isdigit defined for bytes above 127.
    return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

}  // namespace

// ---- the service ------------------------------------------------------------------------------

void AdvertService::Initialize(const std::string& gameId, bool testMode, AdvertListener* listener) {
    // The listener is answered before this call returns, so a button knows by the end of its
    // OnCreate whether the service accepted it. A rejected id leaves an earlier initialisation in
    // place.
    if (!Digits(gameId)) {
        if (listener != nullptr) listener->OnInitializationFailed(AdvertError::INVALID_ARGUMENT, "game id is not a number");
        return;
    }
    initialized_ = true;
    testMode_ = testMode;
    if (listener != nullptr) listener->OnInitializationComplete();
}

void AdvertService::Load(const std::string& placement, AdvertListener* listener) {
    if (!initialized_) {
        if (listener != nullptr) listener->OnAdFailedToLoad(placement, AdvertError::NOT_INITIALIZED, "not initialised");
        return;
    }
    if (placement.empty()) {
        if (listener != nullptr) listener->OnAdFailedToLoad(placement, AdvertError::INVALID_ARGUMENT, "no placement");
        return;
    }
    // Loading a placement twice still gives one viewing, since Show erases it.
    loaded_.insert(placement);
    if (listener != nullptr) listener->OnAdLoaded(placement);
}

void AdvertService::Show(const std::string& placement, AdvertListener* listener) {
    auto fail = [&](AdvertError error, const std::string& message) {
        if (listener != nullptr) listener->OnShowFailure(placement, error, message);
    };
    // The checks come before any change of state, so a refused Show keeps the load and can be
    // tried again.
    if (!initialized_) return fail(AdvertError::NOT_INITIALIZED, "not initialised");
    if (showing_) return fail(AdvertError::ALREADY_SHOWING, "an advert is showing");
    if (!loaded_.contains(placement)) return fail(AdvertError::NOT_READY, "placement not loaded");
    // Inactive panels are included because the panel may be hidden until an advert plays.
    AdvertPanel* panel = world_.FindObjectOfType<AdvertPanel>(/*includeInactive=*/true);
    if (panel == nullptr) return fail(AdvertError::NOT_READY, "no advert panel in this scene");
    loaded_.erase(placement);  // one load, one viewing
    // The state is set before OnShowStart runs, so a listener that calls Show from there gets
    // ALREADY_SHOWING.
    showing_ = true;
    showListener_ = listener;
    if (listener != nullptr) listener->OnShowStart(placement);
    panel->Play(placement, advertSeconds());
}

void AdvertService::Forget(AdvertListener* listener) {
    // The advert itself plays on; Finished later clears showing_ and has nobody to tell. A viewing
    // that belongs to another listener is untouched.
    if (showListener_ == listener) showListener_ = nullptr;
}

void AdvertService::Finished(const std::string& placement, AdvertCompletion state) {
    // Both fields are cleared before the callback, so the listener may load and show again from
    // inside it. Clearing them afterwards would refuse that Show as ALREADY_SHOWING.
    showing_ = false;
    AdvertListener* listener = showListener_;
    showListener_ = nullptr;
    if (listener != nullptr) listener->OnShowComplete(placement, state);
}

// ---- the panel --------------------------------------------------------------------------------

void AdvertPanel::OnStart() {
    if (_progressFill != nullptr) {
        if (Image* fill = _progressFill->GetComponent<Image>()) {
            fill->type = ImageType::Filled;
            fill->fillMethod = FillMethod::Horizontal;
        }
    }
    // This method runs from Play as well as at the panel's own start. _bound keeps the button from
    // being subscribed twice.
    if (_skipButton != nullptr && !_bound) {
        if (Button* skip = _skipButton->GetComponent<Button>()) {
            skip->onClick.Subscribe([this] { Skip(); }, this);
            _bound = true;
        }
    }
}

void AdvertPanel::Play(const std::string& placement, float seconds) {
    OnStart();  // a panel that never showed has not started yet
    _placement = placement;
    // The showcase: something from the shop the player does not own yet, else anything.
    const Customization& catalogue = world().Get<Customization>();
    std::vector<std::pair<int, const CatalogueItem*>> choices, owned;
    for (int type : {HUNTER, HAT, FACE, PROP}) {
        for (const CatalogueItem& item : catalogue.GetTypeDictionary(type)) {
            // Hidden items and those without a price are passed over. Owned ones are collected
            // apart and used when nothing unowned is left.
            if (item.hidden || item.price <= 0) continue;
            (world().Get<Unlockables>().IsUnlocked(type, item.name) ? owned : choices).emplace_back(type, &item);
        }
    }
    if (choices.empty()) choices = owned;
    // With no priced item to offer, the picture and labels stay as they were and the advert still
    // runs.
    if (!choices.empty()) {
        const auto& [type, item] = choices[std::size_t(world().random().Range(0, int(choices.size())))];
        _showcased = item->name;
        if (_itemImage != nullptr) {
            if (Image* image = _itemImage->GetComponent<Image>()) image->sprite = world().Get<ItemIcons>().Sprite(type, item->name);
        }
        SetText(_itemName, ItemLabel(type, item->name));
        SetText(_itemPrice, Localization::GetLocalized("adverts.price", item->price));
    }
    // The previous viewing may have left the button visible; Run offers it again from halfway.
    if (_skipButton != nullptr) _skipButton->SetActive(false);
    UITransition::TransitionIn(gameObject());
    StopRoutine(_routine);
    _routine = StartRoutine(Run(seconds));
}

Routine AdvertPanel::Run(float seconds) {
    float elapsed = 0.f;
    Image* fill = _progressFill != nullptr ? _progressFill->GetComponent<Image>() : nullptr;
    while (elapsed < seconds) {
        if (fill != nullptr) fill->fillAmount = seconds > 0.f ? elapsed / seconds : 1.f;
        // Rounding up makes a 10 second advert count 10, 9 and so on down to 1, without showing 0
        // while it still runs. Its skip button appears at 5 seconds.
        SetText(_timeLeft, Localization::GetLocalized("adverts.timeleft", int(std::ceil(seconds - elapsed))));
        // Skipping is offered from halfway: a skipped advert pays nothing.
        if (_skipButton != nullptr && elapsed >= seconds * 0.5f && !_skipButton->activeSelf()) _skipButton->SetActive(true);
        co_await NextFrame();
        elapsed += world().time().deltaTime;
    }
    // Cleared before End, so a late click on the skip button finds no routine and this viewing
    // reports one result.
    _routine = {};
    End(AdvertCompletion::COMPLETED);
}

void AdvertPanel::Skip() {
    // Without a running advert there is nothing to end; reporting anyway would send the service a
    // second result.
    if (!_routine) return;
    StopRoutine(_routine);
    _routine = {};
    End(AdvertCompletion::SKIPPED);
}

void AdvertPanel::End(AdvertCompletion state) {
    UITransition::TransitionOut(gameObject());
    world().Get<AdvertService>().Finished(_placement, state);
}

// ---- the reward button ------------------------------------------------------------------------

void RewardedAdvert::OnCreate() {
    ButtonOnClick::OnCreate();
    _gameId = myGameIdAndroid;
    AdvertService& adverts = world().Get<AdvertService>();
    // The service is shared, so another button may have initialised it already. If it stays
    // uninitialised, for want of support or an id, the Load in OnStart fails with NOT_INITIALIZED
    // and is logged.
    if (!adverts.isInitialized() && adverts.isSupported() && !_gameId.empty()) adverts.Initialize(_gameId, _testMode, this);
}

void RewardedAdvert::OnStart() {
    ButtonOnClick::OnStart();
    if (_rewardText != nullptr) LocalizedText::ShowOn(*_rewardText, "adverts.button", {std::to_string(_coinsToReward)});
    myAdUnitId = adUnitIdAndroid;
    // Has to follow the initialisation in OnCreate, because the service refuses to load before it.
    world().Get<AdvertService>().Load(myAdUnitId, this);
}

void RewardedAdvert::OnDestroyed() {
    // The service keeps a plain pointer to the listener of the current showing. Without this call,
    // an advert that outlasts the button would report to a destroyed object.
    world().Get<AdvertService>().Forget(this);
    ButtonOnClick::OnDestroyed();
}

void RewardedAdvert::ShowAdsInMainMenu() { world().Get<AdvertService>().Show(myAdUnitId, this); }

void RewardedAdvert::OnInitializationComplete() { Logger::Log("Adverts initialised"); }

void RewardedAdvert::OnInitializationFailed(AdvertError error, const std::string& message) {
    Logger::Log("Adverts failed to initialise: " + std::string(AdvertErrorName(error)) + " - " + message);
}

void RewardedAdvert::OnAdLoaded(const std::string& placement) { Logger::Log("Ad Loaded: " + placement); }

void RewardedAdvert::OnAdFailedToLoad(const std::string& placement, AdvertError error, const std::string& message) {
    Logger::Log("Error loading Ad Unit " + placement + ": " + std::string(AdvertErrorName(error)) + " - " + message);
}

void RewardedAdvert::OnShowFailure(const std::string& placement, AdvertError error, const std::string& message) {
    Logger::Log("Error loading Ad Unit " + placement + ": " + std::string(AdvertErrorName(error)) + " - " + message);
}

void RewardedAdvert::OnShowComplete(const std::string& placement, AdvertCompletion state) {
    // Whatever became of this viewing, the next one needs its own load.
    world().Get<AdvertService>().Load(myAdUnitId, this);
    // A skipped viewing has been reloaded above but earns nothing.
    if (placement != myAdUnitId || state != AdvertCompletion::COMPLETED) return;
    Logger::Log("Rewarded advert watched to the end: " + placement);
    Economy& economy = world().Get<Economy>();
    if (_coinWidget != nullptr) {
        // The widget's starting total is read from the preferences before GiveCurrency runs, so
        // nothing that call stores can affect it.
        _coinWidget->UpdateCoins(world().prefs().GetInt(CoinWidget::PREVIOUS_CURRENCY_KEY, 0), _coinsToReward, false);
    }
    economy.GiveCurrency(_coinsToReward);
    // With an interval of 3 and the counter at 0, the first two paid viewings raise it to 1 and 2,
    // and the third hides the button for a while.
    if (_currentCounter >= _counterToTriggerInterval - 1) {
        gameObject().SetActive(false);
        StopRoutine(_pause);
        _pause = StartRoutine(ShowAgainLater());
    } else {
        ++_currentCounter;
    }
}

Routine RewardedAdvert::ShowAgainLater() {
    // This routine is what turns the button back on, so it has to keep running while the object is
    // inactive.
    co_await Wait(PAUSE_SECONDS);
    gameObject().SetActive(true);
    Logger::Log("ENABLED AGAIN");
    _pause = {};
}

}  // namespace mimicry
