// Rewarded adverts, served by the game itself: an advert is a short full-screen panel of our
// own (a showcase of an item from the shop) that the player watches to its end. The service
// keeps the calls of an advert provider (initialise, load a placement, show it, and the
// listener's callbacks) so the reward button reads as it would with any provider.
//
// A placement is ready after a load and used up by showing it: the next viewing needs the
// next load. Test mode shortens every advert.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "interface/button_on_click.h"
#include "platform/engine.h"
#include "platform/engine/single_instance.h"

namespace mimicry {

class CoinWidget;

enum class AdvertCompletion { COMPLETED = 0, SKIPPED = 1, UNKNOWN = 2 };
enum class AdvertError { NONE = 0, NOT_INITIALIZED = 1, INVALID_ARGUMENT = 2, NOT_READY = 3, ALREADY_SHOWING = 4 };
std::string_view AdvertErrorName(AdvertError error);

// The provider's callbacks, all on the main thread.
class AdvertListener {
public:
    virtual ~AdvertListener() = default;
    virtual void OnInitializationComplete() {}
    virtual void OnInitializationFailed(AdvertError /*error*/, const std::string& /*message*/) {}
    virtual void OnAdLoaded(const std::string& /*placement*/) {}
    virtual void OnAdFailedToLoad(const std::string& /*placement*/, AdvertError, const std::string& /*message*/) {}
    virtual void OnShowFailure(const std::string& /*placement*/, AdvertError, const std::string& /*message*/) {}
    virtual void OnShowStart(const std::string& /*placement*/) {}
    virtual void OnShowClick(const std::string& /*placement*/) {}
    virtual void OnShowComplete(const std::string& /*placement*/, AdvertCompletion /*state*/) {}
};

class AdvertPanel;

class AdvertService {
public:
    static constexpr float ADVERT_SECONDS = 15.f;
    static constexpr float TEST_ADVERT_SECONDS = 3.f;

    explicit AdvertService(World& world) : world_(world) {}
    static AdvertService& Of(World& world) { return world.Get<AdvertService>(); }

    bool isSupported() const { return true; }
    bool isInitialized() const { return initialized_; }
    bool testMode() const { return testMode_; }
    // How long an advert runs.
    float advertSeconds() const { return testMode_ ? TEST_ADVERT_SECONDS : ADVERT_SECONDS; }

    // A game identifier is a string of decimal digits; anything else fails the initialisation.
    void Initialize(const std::string& gameId, bool testMode, AdvertListener* listener);
    void Load(const std::string& placement, AdvertListener* listener);
    // Opens the scene's advert panel; the listener hears how it ended.
    void Show(const std::string& placement, AdvertListener* listener);
    bool ready(const std::string& placement) const { return loaded_.contains(placement); }
    bool showing() const { return showing_; }
    // A listener going away (its component is destroyed) hears nothing more.
    void Forget(AdvertListener* listener);

    // The panel's report (main thread).
    void Finished(const std::string& placement, AdvertCompletion state);

private:
    World& world_;
    bool initialized_ = false;
    bool testMode_ = false;
    bool showing_ = false;
    std::set<std::string> loaded_;
    AdvertListener* showListener_ = nullptr;
};

// The full-screen advert: an item from the shop, turning on its own picture, with a bar of the
// time left. "Skip" appears halfway; a skipped advert pays nothing.
class AdvertPanel : public Component {
    MIMICRY_COMPONENT(AdvertPanel)
public:
    GameObject* _itemImage = nullptr;  // Image
    GameObject* _itemName = nullptr;   // Text
    GameObject* _itemPrice = nullptr;  // Text
    GameObject* _timeLeft = nullptr;   // Text
    GameObject* _progressFill = nullptr;  // filled Image
    GameObject* _skipButton = nullptr;    // Button

    void Play(const std::string& placement, float seconds);
    void Skip();
    bool playing() const { return static_cast<bool>(_routine); }
    const std::string& showcased() const { return _showcased; }

    void OnStart() override;

private:
    Routine Run(float seconds);
    void End(AdvertCompletion state);
    RoutineHandle _routine;
    std::string _placement;
    std::string _showcased;
    bool _bound = false;
};

// The main menu's reward button: watch an advert to its end, get coins. After a set number of
// rewards each further one pauses the button for a few seconds.
class RewardedAdvert : public ButtonOnClick, public AdvertListener {
    MIMICRY_COMPONENT(RewardedAdvert)
public:
    static constexpr float PAUSE_SECONDS = 5.f;

    CoinWidget* _coinWidget = nullptr;
    int _coinsToReward = 50;
    int _counterToTriggerInterval = 3;
    float _minutesIntervalReward = 0.f;  // not used
    std::string myGameIdAndroid;
    std::string myGameIdIOS;
    std::string adUnitIdAndroid;
    std::string adUnitIdIOS;
    std::string myAdUnitId;
    bool _testMode = false;
    std::string _gameId;
    int _currentCounter = 0;
    GameObject* _rewardText = nullptr;  // Text: what one advert pays

    void ShowAdsInMainMenu();
    void OnClick() override { ShowAdsInMainMenu(); }

    void OnCreate() override;
    void OnStart() override;
    void OnDestroyed() override;

    void OnInitializationComplete() override;
    void OnInitializationFailed(AdvertError error, const std::string& message) override;
    void OnAdLoaded(const std::string& placement) override;
    void OnAdFailedToLoad(const std::string& placement, AdvertError error, const std::string& message) override;
    void OnShowFailure(const std::string& placement, AdvertError error, const std::string& message) override;
    void OnShowComplete(const std::string& placement, AdvertCompletion state) override;

private:
    Routine ShowAgainLater();
    RoutineHandle _pause;
};

}  // namespace mimicry
